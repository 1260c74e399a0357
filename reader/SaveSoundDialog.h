#pragma once

#include <QAbstractFileIconProvider>
#include <QFileDialog>

#include <memory>

namespace reader {

// The save dialog of the sound export. It keeps its file name between openings: the
// proposed name at first, the full path of the last chosen file afterwards. Before a
// file is created it asks for confirmation, as it does before one is replaced, and it
// accepts only a name in an existing folder.
class SaveSoundDialog : public QFileDialog
{
    Q_OBJECT
public:
    static const QString kFilter;

    explicit SaveSoundDialog(QWidget *parent = nullptr);

    // Shows the dialog; true when the user confirmed a file, whose full path is then
    // fileName(). A cancelled dialog leaves fileName() as it was.
    bool openDialog();

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    QString initialFolder() const { return m_initialFolder; }
    void setInitialFolder(const QString &folder) { m_initialFolder = folder; }

    // "A|a|B|b" -> Qt's name filters, one per description and pattern pair.
    static QStringList filtersFromText(const QString &filter);

public slots:
    void accept() override;

private:
    std::unique_ptr<QAbstractFileIconProvider> m_iconProvider;
    QString m_fileName;
    QString m_chosen; // set by accept()
    QString m_initialFolder;
};

} // namespace reader
