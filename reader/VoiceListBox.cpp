/*
 * Builds a modal box with only an OK button, whose label sits in a borderless scroll area that
 * scrolls vertically only. The scroll area's minimum height is the label's natural height, capped
 * at two thirds of the screen's available height, so OK stays on screen however long the text is.
 */
#include "VoiceListBox.h"

#include "app/InputBox.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace reader {

VoiceListBox::VoiceListBox(const QString &text, const QString &title, QWidget *parent)
    : QDialog(parent), m_text(text)
{
    setObjectName(QStringLiteral("messageBox"));
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);

    auto *label = new QLabel(app::displayText(text));
    label->setObjectName(QStringLiteral("messageText"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMargin(8);
    auto *scroll = new QScrollArea;
    scroll->setWidget(label);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as the text, up to two thirds of the screen; beyond that it scrolls.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Without a screen the cap is 480 pixels; with an available height of 1080 it is 1080 * 2 / 3
    // = 720.
    const int maxHeight = screen ? screen->availableGeometry().height() * 2 / 3 : 480;
    scroll->setMinimumHeight(std::min(label->sizeHint().height(), maxHeight));
    // Horizontal scrolling is off, so the width has to hold the whole label: its natural width
    // plus 24.
    scroll->setMinimumWidth(label->sizeHint().width() + 24);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(buttons);
}

} // namespace reader
