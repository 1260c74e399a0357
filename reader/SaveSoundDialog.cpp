#include "SaveSoundDialog.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMessageBox>

namespace reader {

namespace {

// Tells file types by their names only. The default provider reads the start of every
// file it lists to find its type, which blocks for good on a pipe or a device file
// (a folder like /proc, /dev or one holding a FIFO).
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QFileIconProvider::type(info);
        return m_mimeTypes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).comment();
    }

private:
    QMimeDatabase m_mimeTypes;
};

} // namespace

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
    m_iconProvider = std::make_unique<NameOnlyIconProvider>();
    setIconProvider(m_iconProvider.get());
    setNameFilters(filtersFromText(kFilter));
    setDefaultSuffix(QStringLiteral("mp4"));
    setWindowModality(Qt::ApplicationModal);
    m_fileName = QStringLiteral("语音文件");
}

QStringList SaveSoundDialog::filtersFromText(const QString &filter)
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
    selectNameFilter(filtersFromText(kFilter).constFirst());
    selectFile(proposed.fileName());
    m_chosen.clear();
    if (exec() != QDialog::Accepted || m_chosen.isEmpty())
        return false;
    m_fileName = m_chosen;
    return true;
}

void SaveSoundDialog::accept()
{
    QString path = selectedFiles().value(0);
    if (path.isEmpty())
        return;
    QFileInfo info(path);
    if (info.isDir()) {
        QFileDialog::accept(); // opens the folder
        return;
    }
    // A name typed without an extension gets the default one.
    if (info.suffix().isEmpty() && !defaultSuffix().isEmpty()) {
        path += QLatin1Char('.') + defaultSuffix();
        info.setFile(path);
    }
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    if (!info.dir().exists()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("文件夹“%1”不存在。\n请检查路径是否正确。")
                                 .arg(QDir::toNativeSeparators(info.absolutePath())));
        return;
    }
    if (info.isDir())
        return;
    const QString question = info.exists() ? QStringLiteral("%1 已存在。\n要替换它吗?")
                                           : QStringLiteral("%1 不存在。\n要创建文件吗?");
    if (QMessageBox::question(this, windowTitle(), question.arg(shown), QMessageBox::Yes | QMessageBox::No,
                              info.exists() ? QMessageBox::No : QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    m_chosen = info.absoluteFilePath();
    QDialog::accept();
}

} // namespace reader
