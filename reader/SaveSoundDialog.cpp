#include "SaveSoundDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace reader {

const QString SaveSoundDialog::kFilter = QStringLiteral(
    "MP4(*.mp4)|*.mp4|MP3(*.mp3)|*.mp3|Wave(*.wav)|*.wav|Windows Media(*.wma)|*.wma|"
    "AMR-WB(*.awb)|*.awb|MID(*.mid)|*.mid|自定义文件类型(*.*)|*.*");

SaveSoundDialog::SaveSoundDialog(QWidget *parent) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("通用对话框1"));
    setWindowTitle(QStringLiteral("保存语音文件"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog on every desktop, so that the confirmations below always apply.
    setOption(QFileDialog::DontUseNativeDialog);
    setNameFilters(nameFilters(kFilter));
    setDefaultSuffix(QStringLiteral("mp4"));
    setWindowModality(Qt::ApplicationModal);
    m_fileName = QStringLiteral("语音文件");
}

QStringList SaveSoundDialog::nameFilters(const QString &filter)
{
    // Qt shows the description and filters by the patterns in its parentheses: the
    // descriptions here already end in their pattern.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.append(parts[i]);
    return filters;
}

bool SaveSoundDialog::openDialog()
{
    const QFileInfo proposed(m_fileName);
    if (proposed.isAbsolute()) {
        setDirectory(proposed.absolutePath());
    } else if (!m_initialFolder.isEmpty()) {
        setDirectory(m_initialFolder);
    }
    selectNameFilter(nameFilters(kFilter).constFirst());
    selectFile(proposed.fileName());
    if (exec() != QDialog::Accepted)
        return false;
    m_fileName = selectedFiles().value(0);
    return !m_fileName.isEmpty();
}

void SaveSoundDialog::accept()
{
    const QString path = selectedFiles().value(0);
    const QFileInfo info(path);
    if (path.isEmpty() || info.isDir()) {
        QFileDialog::accept(); // lets the dialog open the folder
        return;
    }
    if (!info.dir().exists()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("文件夹“%1”不存在。\n请检查路径是否正确。")
                                 .arg(QDir::toNativeSeparators(info.absolutePath())));
        return;
    }
    if (!info.exists()) {
        const auto answer = QMessageBox::question(
            this, windowTitle(),
            QStringLiteral("%1 不存在。\n要创建文件吗?").arg(QDir::toNativeSeparators(info.absoluteFilePath())),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
    }
    QFileDialog::accept(); // asks before an existing file is replaced
}

} // namespace reader
