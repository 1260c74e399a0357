/*
 * Keeps a user's speech profile for a recognition engine: finds its folder, checks it, installs a
 * new one in its place and removes it. A profile folder holds an adapted model folder, a transform
 * file and a summary ini. check() tests the adapted model and the transform independently against
 * the shapes of the engine's model files, read through sphinxfiles, so either part can be used
 * while the other is refused. load() wraps check() and reports on stderr, install() swaps a newly
 * built folder in by renames, and reset() deletes the folder.
 */
#include "speech/models/SpeakerProfile.h"

#include "speech/models/SphinxModelFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace speech {

namespace {

using sphinxfiles::Kind;
using sphinxfiles::Shape;

const QString kSummary = QStringLiteral("profile.ini");
const QString kTransform = QStringLiteral("mllr_matrix");

// The files that the adapted model folder holds: copied from the engine's model as
// they are, and re-estimated from the user's speech.
const char *const kCopied[] = {"mdef", "feat.params", "noisedict"};

// The reader's error is appended to `why` as a line of its own, so a check can report every
// problem rather than only the first.
bool shapeOf(const QString &path, Kind kind, Shape *shape, QString *why)
{
    QString error;
    if (sphinxfiles::readShape(path, kind, shape, &error))
        return true;
    *why += error + QLatin1Char('\n');
    return false;
}

// The adapted model must have the engine's shape in every file.
bool checkAdaptedModel(const QString &engineModel, const QString &folder, QString *why)
{
    // A copied file is required only where the engine has it; a file the engine lacks may be
    // absent from the adapted model too. A missing one ends the check at once.
    for (const char *name : kCopied)
        if (!QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).isFile()
            && QFileInfo(engineModel + QLatin1Char('/') + QLatin1String(name)).isFile()) {
            *why += folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(": missing\n");
            return false;
        }
    bool ok = true;
    // All three files are checked even after one fails, so `why` lists each file that is
    // unreadable or whose Shape differs from the engine's.
    const std::pair<const char *, Kind> sameAsEngine[] = {
        {"means", Kind::Gaussians}, {"variances", Kind::Gaussians}, {"transition_matrices", Kind::ThreeDimensional}};
    for (const auto &[name, kind] : sameAsEngine) {
        Shape engine, mine;
        if (!shapeOf(engineModel + QLatin1Char('/') + QLatin1String(name), kind, &engine, why)
            || !shapeOf(folder + QLatin1Char('/') + QLatin1String(name), kind, &mine, why))
            ok = false;
        else if (!(engine == mine)) {
            *why += folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(": not the engine's shape\n");
            ok = false;
        }
    }
    // Without readable mixture weights of its own the adapted model is refused outright.
    Shape mixw;
    if (!shapeOf(folder + QStringLiteral("/mixture_weights"), Kind::ThreeDimensional, &mixw, why))
        return false;
    // The engine keeps its weights either as they are or compressed.
    Shape engineMixw;
    sphinxfiles::SendumpShape sendump;
    QString ignored;
    bool sameShape = false;
    // The errors of these two reads go to `ignored`, since the engine needs only one of the two
    // files. If neither can be read, sameShape stays false and the weights are reported as not the
    // engine's shape.
    if (sphinxfiles::readShape(engineModel + QStringLiteral("/mixture_weights"), Kind::ThreeDimensional, &engineMixw, &ignored))
        sameShape = engineMixw == mixw;
    else if (sphinxfiles::readSendumpShape(engineModel + QStringLiteral("/sendump"), &sendump, &ignored))
        sameShape = mixw.dims == std::vector<uint32_t>{sendump.senones, sendump.streams, sendump.codewords};
    if (!sameShape) {
        *why += folder + QStringLiteral("/mixture_weights: not the engine's shape\n");
        ok = false;
    }
    return ok;
}

// A transform in the decoder's text form: classes, streams, then per stream its
// length and per class the matrix, the offset and the variance scale.
bool checkTransform(const QString &engineModel, const QString &path, QString *why)
{
    // The engine's means give the number of streams and the length of each, which the transform
    // must repeat.
    Shape means;
    if (!shapeOf(engineModel + QStringLiteral("/means"), Kind::Gaussians, &means, why))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *why += path + QStringLiteral(": ") + file.errorString() + QLatin1Char('\n');
        return false;
    }
    // Only the first MiB is read. simplified() turns newlines and runs of spaces into single
    // spaces, so each token is one number.
    const QList<QByteArray> tokens = file.read(1 << 20).simplified().split(' ');
    qsizetype at = 0;
    // Takes the next token and refuses a missing token, text that is not a number, and NaN or
    // infinity.
    auto next = [&](double *value) {
        if (at >= tokens.size())
            return false;
        bool ok = false;
        *value = tokens[at++].toDouble(&ok);
        return ok && std::isfinite(*value);
    };
    auto bad = [&] {
        *why += path + QStringLiteral(": not a transform of this engine's model\n");
        return false;
    };
    double classes = 0, streams = 0;
    // From 1 to 64 classes are accepted, and the stream count must equal that of the engine's
    // means.
    if (!next(&classes) || !next(&streams) || classes < 1 || classes > 64
        || streams != double(means.streamLengths.size()))
        return bad();
    for (uint32_t length : means.streamLengths) {
        double given = 0;
        if (!next(&given) || given != double(length))
            return bad();
        // Per class, a length×length matrix followed by `length` offsets and `length` variance
        // scales: one class with a 39-long stream needs 39*39 + 2*39 = 1599 numbers.
        const qsizetype count = qsizetype(classes) * (qsizetype(length) * length + 2 * length);
        for (qsizetype i = 0; i < count; ++i) {
            double value;
            if (!next(&value))
                return bad();
        }
    }
    // The count must come out exact; any token left over makes the file not a transform of this
    // model.
    return at == tokens.size() ? true : bad();
}

} // namespace

QString SpeakerProfile::profilesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vocarim/profiles");
}

// The hash covers the absolute path without resolving links, so the same model reached by another
// path, or copied elsewhere, gets a profile of its own.
QString SpeakerProfile::folderFor(const RecognizerEngine &engine)
{
    // Named for the model, told apart from other models of the same name by its path.
    const QString model = QFileInfo(engine.acousticModel).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(model.toUtf8(), QCryptographicHash::Sha1).toHex().left(10);
    QString name = QFileInfo(model).fileName();
    // Every character other than letters, digits, '_', '.' and '-' becomes '_': a model folder
    // "en-us" gives "en-us-" followed by the first 10 hex digits of the path's SHA-1.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    return profilesFolder() + QLatin1Char('/') + name + QLatin1Char('-') + QString::fromLatin1(hash);
}

// Each part is kept only if its own check passes. The summary is read only when some part is
// usable, and a missing key there reads as 0 or as an invalid date.
SpeakerProfile SpeakerProfile::check(const RecognizerEngine &engine, const QString &folder, QString *why)
{
    SpeakerProfile profile;
    QString problems;
    const QString model = folder + QStringLiteral("/model");
    if (checkAdaptedModel(engine.acousticModel, model, &problems))
        profile.adaptedModel = model;
    if (checkTransform(engine.acousticModel, folder + QLatin1Char('/') + kTransform, &problems))
        profile.transform = folder + QLatin1Char('/') + kTransform;
    if (!profile.isEmpty()) {
        const QSettings summary(folder + QLatin1Char('/') + kSummary, QSettings::IniFormat);
        profile.sentences = summary.value(QStringLiteral("sentences")).toInt();
        profile.seconds = summary.value(QStringLiteral("seconds")).toDouble();
        profile.trained = summary.value(QStringLiteral("trained")).toDateTime();
    }
    if (why)
        *why = problems.trimmed();
    return profile;
}

SpeakerProfile SpeakerProfile::load(const RecognizerEngine &engine)
{
    const QString folder = folderFor(engine);
    // A missing folder gives an empty profile and no message; only a folder that exists but fails
    // its checks is reported.
    if (engine.acousticModel.isEmpty() || !QFileInfo::exists(folder))
        return {};
    QString why;
    SpeakerProfile profile = check(engine, folder, &why);
    if (!why.isEmpty()) {
        // The message says which part, if any, survived the checks.
        const QString what = profile.isEmpty()                ? QStringLiteral("the speech profile is ignored")
                             : profile.adaptedModel.isEmpty() ? QStringLiteral("only the speaker transform of the speech profile is used")
                                                              : QStringLiteral("only the adapted model of the speech profile is used");
        std::fprintf(stderr, "vocarim: %s:\n%s\n", qPrintable(what), qPrintable(why));
    }
    return profile;
}

// sync() writes the file now rather than when the QSettings object is destroyed. The time stored
// is the current local time.
void SpeakerProfile::writeSummary(const QString &folder, int sentences, double seconds)
{
    QSettings summary(folder + QLatin1Char('/') + kSummary, QSettings::IniFormat);
    summary.setValue(QStringLiteral("sentences"), sentences);
    summary.setValue(QStringLiteral("seconds"), seconds);
    summary.setValue(QStringLiteral("trained"), QDateTime::currentDateTime());
    summary.sync();
}

// Only renames are used, so `built` and the profiles folder must share a file system; a rename
// across file systems fails and is reported.
bool SpeakerProfile::install(const RecognizerEngine &engine, const QString &built, QString *error)
{
    const QString target = folderFor(engine);
    QDir root(profilesFolder());
    if (!root.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot create ") + root.path();
        return false;
    }
    // The earlier profile steps aside under a name of its own, the new one takes its
    // place, and only then does the earlier one go.
    QString aside;
    if (QFileInfo::exists(target)) {
        // The slot is a new folder inside the profiles folder. setAutoRemove(false) keeps it after
        // the QTemporaryDir object goes, since the earlier profile is moved into it.
        QTemporaryDir slot(root.filePath(QStringLiteral(".replaced-XXXXXX")));
        slot.setAutoRemove(false);
        if (!slot.isValid()) {
            *error = QStringLiteral("cannot write in ") + root.path();
            return false;
        }
        aside = slot.filePath(QStringLiteral("profile"));
        // If the earlier profile cannot be moved, the empty slot is removed and that profile stays
        // in place.
        if (!QDir().rename(target, aside)) {
            QDir(slot.path()).removeRecursively();
            *error = QStringLiteral("cannot move ") + target;
            return false;
        }
    }
    // When the new folder cannot take the target's place, the earlier profile is moved back.
    if (!QDir().rename(built, target)) {
        if (!aside.isEmpty())
            QDir().rename(aside, target);
        *error = QStringLiteral("cannot move the new profile to ") + target;
        return false;
    }
    // The whole slot folder is removed, not only the profile inside it.
    if (!aside.isEmpty())
        QDir(QFileInfo(aside).path()).removeRecursively();
    return true;
}

// A profile that is already absent counts as removed.
bool SpeakerProfile::reset(const RecognizerEngine &engine, QString *error)
{
    const QString target = folderFor(engine);
    if (!QFileInfo::exists(target))
        return true;
    if (QDir(target).removeRecursively())
        return true;
    *error = QStringLiteral("cannot remove ") + target;
    return false;
}

} // namespace speech
