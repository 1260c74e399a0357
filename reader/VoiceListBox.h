#pragma once

#include <QDialog>

namespace reader {

// A message box with a text, a title and OK only, modal for the whole program. The
// text scrolls inside the box, so that a listing longer than the screen leaves OK
// within reach.
class VoiceListBox : public QDialog
{
    Q_OBJECT
public:
    VoiceListBox(const QString &text, const QString &title, QWidget *parent = nullptr);
    QString text() const { return m_text; }

private:
    QString m_text;
};

} // namespace reader
