#include "speech/mandarin/MandarinNormalizer.h"

#include <opencc/opencc.h>

#include <QRegularExpression>

#include <algorithm>

#include <mutex>

namespace speech {

namespace {

const char16_t kDigitNames[] = u"零一二三四五六七八九";

// Traditional to simplified with OpenCC's own tables; the text is kept when OpenCC
// or its data are missing.
QString simplified(const QString &text)
{
    static std::mutex lock;
    static opencc_t converter = [] {
        opencc_t made = opencc_open("t2s.json");
        return made == reinterpret_cast<opencc_t>(-1) ? nullptr : made;
    }();
    if (!converter)
        return text;
    const QByteArray utf8 = text.toUtf8();
    std::lock_guard guard(lock);
    char *converted = opencc_convert_utf8(converter, utf8.constData(), size_t(utf8.size()));
    if (!converted)
        return text;
    QString result = QString::fromUtf8(converted);
    opencc_convert_utf8_free(converted);
    return result;
}

// The text with compatibility forms as their plain letters, digits and signs (full
// width "１２" as "12", "㎞" as "km") and traditional characters as simplified, and
// for each of its characters the character of `input` it came from. Each character
// is brought to its compatibility form on its own, so that every result character
// has one origin.
QString prepared(QStringView input, QList<MandarinNormalizer::Source> &origin)
{
    QString text;
    text.reserve(input.size());
    origin.clear();
    origin.reserve(input.size() + 1);
    for (qsizetype i = 0; i < input.size();) {
        const qsizetype width = input[i].isHighSurrogate() && i + 1 < input.size() && input[i + 1].isLowSurrogate() ? 2 : 1;
        const QStringView one = input.mid(i, width);
        const bool plain = width == 1 && (input[i].unicode() < 0x80 || input[i].decompositionTag() == QChar::NoDecomposition);
        QString form = plain ? one.toString() : one.toString().normalized(QString::NormalizationForm_KC);
        // A NUL would end the text for OpenCC, and half a surrogate pair is no
        // character: a space and the replacement character stand for them.
        if (form == QChar(u'\0'))
            form = QStringLiteral(" ");
        else if (width == 1 && input[i].isSurrogate())
            form = QString(QChar::ReplacementCharacter);
        for (qsizetype k = 0; k < form.size(); ++k)
            origin.append({i, i + width});
        text += form;
        i += width;
    }
    QString simple = simplified(text);
    // Traditional text writes the aspect particle 着 as 著, which the conversion keeps
    // (著 is simplified too: 著作, 显著). Right after a verb that takes the particle,
    // and not starting 著作 or 著名, it is the particle (拿著書 拿着书, 等著你).
    static const QStringView particleVerbs =
        u"拿等看听坐站躺走跑笑哭说写读带穿戴背抱提举握牵拉推挂放贴开关亮闭想盼望守陪跟朝向沿顺随接记忙急睡活唱跳飘流响叫喊指低抬";
    static const QStringView notParticle = u"作名称述录";
    for (qsizetype k = 1; k < simple.size(); ++k)
        if (simple[k] == u'著' && particleVerbs.contains(simple[k - 1])
            && (k + 1 == simple.size() || !notParticle.contains(simple[k + 1])))
            simple[k] = u'着';
    // OpenCC's simplified text has as many characters as the traditional almost always,
    // though not always as many code units: a character of the first plane may become
    // one beyond it (顗 𫖮). Characters are then matched one for one; only where a phrase
    // changed its number of characters are places shared out evenly over the result.
    if (simple.size() != text.size()) {
        auto starts = [](const QString &s) { // where each character starts
            QList<qsizetype> at;
            for (qsizetype k = 0; k < s.size(); ++k)
                if (!s[k].isLowSurrogate() || k == 0 || !s[k - 1].isHighSurrogate())
                    at.append(k);
            return at;
        };
        const QList<qsizetype> from = starts(text);
        const QList<qsizetype> to = starts(simple);
        QList<MandarinNormalizer::Source> shared;
        shared.reserve(simple.size());
        if (from.size() == to.size()) {
            for (qsizetype c = 0; c < to.size(); ++c)
                for (qsizetype k = to[c]; k < (c + 1 < to.size() ? to[c + 1] : simple.size()); ++k)
                    shared.append(origin[from[c]]);
        } else {
            for (qsizetype k = 0; k < simple.size(); ++k)
                shared.append(origin[k * text.size() / simple.size()]);
        }
        origin = shared;
    }
    return simple;
}

// Whether two numbers joined by a hyphen are a match's score, by the words around
// them: 以1-0领先, 比分被扳平为1-1, 3-5负于.
bool isScore(QStringView before, QStringView after)
{
    static const QStringList introducing = QStringLiteral("以 比分 比分为 比分是 战成 打成 平为 比分定格在 最终比分").split(QLatin1Char(' '));
    static const QStringList following = QStringLiteral(
        "的比分 负 胜 战胜 击败 不敌 告负 获胜 取胜 战平 逆转 领先 落后 赢 输 拿下 淘汰 力克 险胜 大胜 完胜 惜败 收官 结束比赛 的比赛")
        .split(QLatin1Char(' '));
    before = before.right(6).trimmed();
    for (const QString &word : introducing)
        if (before.endsWith(word))
            return true;
    after = after.left(6).trimmed();
    for (const QString &word : following)
        if (after.startsWith(word))
            return true;
    return false;
}

// Words after which a number is an identifier, read digit by digit.
bool precededByIdentifierWord(QStringView before)
{
    static const QStringList words = QStringLiteral(
        "电话 手机 号码 编号 尾号 邮编 验证码 卡号 账号 房间 房间号 房号 门牌 门牌号 单号 工号 学号 车次 航班 QQ qq 分机 密码 拨打 拨 呼叫 致电 热线")
        .split(QLatin1Char(' '));
    before = before.right(6).trimmed();
    for (const QString &word : words)
        if (before.endsWith(word) || before.endsWith(word + QStringLiteral("是"))
            || before.endsWith(word + QStringLiteral("为")) || before.endsWith(word + QLatin1Char(':')))
            return true;
    return false;
}

// Words before which a number of three digits or more names a room, read digit by
// digit (302室, 302办公室, 1205房间).
bool followedByRoomWord(QStringView after)
{
    static const QStringList words = QStringLiteral("室 号房 号室 房间 办公室 教室 寝室 宿舍 病房 会议室 实验室 包间 包厢")
        .split(QLatin1Char(' '));
    for (const QString &word : words)
        if (after.startsWith(word))
            return true;
    return false;
}

struct Unit {
    const char16_t *symbol;
    const char16_t *reading;
};
// Longest first, so that "km/h" wins over "km" and "km" over "m".
const Unit kUnits[] = {
    {u"km/h", u"公里每小时"}, {u"°C", u"摄氏度"}, {u"℃", u"摄氏度"}, {u"°F", u"华氏度"}, {u"km²", u"平方公里"},
    {u"m²", u"平方米"}, {u"km", u"公里"}, {u"kg", u"公斤"}, {u"cm", u"厘米"}, {u"mm", u"毫米"},
    {u"ml", u"毫升"}, {u"mL", u"毫升"}, {u"°", u"度"}, {u"m", u"米"}, {u"g", u"克"}, {u"L", u"升"},
};

struct Currency {
    char16_t symbol;
    const char16_t *reading;
};
const Currency kCurrencies[] = {{u'¥', u"元"}, {u'$', u"美元"}, {u'€', u"欧元"}, {u'£', u"英镑"}};

// The normalized text as it is written, where numbers stand in it, and where each
// of its characters was read from: every character written while the reading of one
// stretch of the source goes on comes from all of that stretch.
class Writer
{
public:
    QString text() const { return m_out; }
    QList<MandarinNormalizer::Number> numbers() const { return m_numbers; }
    QList<MandarinNormalizer::Source> sources() const { return m_sources; }

    void plain(QStringView words) { m_out += words; }
    void number(const QString &reading, bool digits)
    {
        if (reading.isEmpty())
            return;
        m_numbers.append({m_out.size(), reading.size(), digits});
        m_out += reading;
    }
    // The source has been read up to `at`: what was written since it was read from
    // the stretch before.
    void readUpTo(qsizetype at)
    {
        while (m_sources.size() < m_out.size())
            m_sources.append({m_readFrom, at});
        m_readFrom = at;
    }

private:
    QString m_out;
    QList<MandarinNormalizer::Number> m_numbers;
    QList<MandarinNormalizer::Source> m_sources;
    qsizetype m_readFrom = 0;
};

// A match of `pattern` that starts right at `at`, in time that does not grow with
// the rest of the text: anchored there, else a failed match looks on to the end; and
// unchecked, as the text was made valid UTF-16 once (prepared() leaves no half
// surrogate pair), else the whole text is checked again at every number.
QRegularExpressionMatch matchAt(const QRegularExpression &pattern, QStringView text, qsizetype at)
{
    return pattern.match(text, at, QRegularExpression::NormalMatch,
                         QRegularExpression::AnchorAtOffsetMatchOption
                             | QRegularExpression::DontCheckSubjectStringMatchOption);
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

} // namespace

bool MandarinNormalizer::countsThings(QStringView next)
{
    static const QStringList words = QStringLiteral(
        "个 位 名 次 件 本 张 条 只 块 辆 台 天 年 周 星期 小时 分钟 秒 岁 人 倍 种 双 对 套 份 杯 瓶 碗 家 层 "
        "间 部 支 把 道 场 棵 头 匹 座 所 句 段 篇 首 点 斤 公斤 公里 米 千 万 亿 元 块钱 毛 角 分 门 节 章 声 下 遍 趟 顿 口 样 项 片 颗 根 架 艘 封 盒 包 袋 "
        "厘米 毫米 千米 克 千克 毫克 毫升 升 吨 度 亩 英尺 英寸 尺 寸 平方 立方 摄氏 华氏 美元 欧元 英镑 日元 港元 港币 像素")
        .split(QLatin1Char(' '));
    for (const QString &word : words)
        if (next.startsWith(word))
            return true;
    return false;
}

QString MandarinNormalizer::digitByDigit(QStringView digits, bool yao)
{
    QString out;
    for (QChar c : digits)
        if (isAsciiDigit(c))
            out += c == u'1' && yao ? QChar(u'幺') : QChar(kDigitNames[c.unicode() - u'0']);
    return out;
}

QString MandarinNormalizer::cardinal(QStringView digits)
{
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    if (digits.isEmpty())
        return QString();
    if (digits.size() > 16) // beyond 亿亿, nobody reads it as a quantity
        return digitByDigit(digits);
    if (digits == u"0")
        return QStringLiteral("零");

    // Four-digit groups from the top, each read with 千百十 and followed by 万 or 亿.
    // A zero is read once where digits are skipped inside the number, never at its end.
    static const char16_t *const groupNames[] = {u"", u"万", u"亿", u"万亿"};
    static const char16_t placeNames[] = {u'千', u'百', u'十', 0};
    QString out;
    const int groups = int((digits.size() + 3) / 4);
    bool skipped = false; // a whole group of zeros since the last digit read
    for (int g = groups - 1; g >= 0; --g) {
        const qsizetype end = digits.size() - 4 * g;
        const QStringView group = digits.mid(std::max<qsizetype>(0, end - 4), std::min<qsizetype>(4, end));
        const int value = group.toInt();
        if (value == 0) {
            skipped = !out.isEmpty();
            continue;
        }
        if (!out.isEmpty() && (skipped || value < 1000))
            out += u'零';
        skipped = false;
        bool zero = false;     // zeros since the last digit read in this group
        bool readHere = false; // leading zeros of a group were read before the group
        const int first = 4 - int(group.size());
        for (int i = 0; i < group.size(); ++i) {
            const int d = group[i].unicode() - u'0';
            const int place = first + i; // 0 千, 1 百, 2 十, 3 units
            if (d == 0) {
                zero = readHere;
                continue;
            }
            if (zero)
                out += u'零';
            zero = false;
            readHere = true;
            if (place == 2 && d == 1 && out.isEmpty()) {
                out += u'十'; // 十五, not 一十五, at the head of the number
                continue;
            }
            // 两千, 两万, 两亿 at the head of the number; 二 elsewhere.
            const bool two = d == 2 && out.isEmpty() && (place == 0 || (place == 3 && g > 0));
            out += two ? QChar(u'两') : QChar(kDigitNames[d]);
            if (placeNames[place])
                out += QChar(placeNames[place]);
        }
        out += QString::fromUtf16(groupNames[g]);
    }
    return out;
}

MandarinNormalizer::Result MandarinNormalizer::normalize(QStringView input)
{
    // Full-width letters, digits and signs, and compatibility forms (㎞, ℃ stays).
    QList<Source> origin;
    QString text = prepared(input, origin);
    text.replace(u'～', u'~').replace(u'－', u'-');
    // The zero of numbers written in characters (二〇二四年) is a sign the reader would
    // pass over: it is the character 零.
    text.replace(u'〇', u'零');

    static const QRegularExpression timePattern(QStringLiteral("\\G(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?!\\d)"));
    static const QRegularExpression datePattern(
        QStringLiteral("\\G(\\d{4})([-/.])(\\d{1,2})\\2(\\d{1,2})(?![\\d])"));
    static const QRegularExpression scorePattern(QStringLiteral("\\G(\\d{1,3}):(\\d)(?!\\d)"));
    static const QRegularExpression dottedPattern(QStringLiteral("\\G\\d+(?:\\.\\d+){2,}(?![\\d])"));
    // Groups of digits split by hyphens or by spaces, and the numbers of Chinese phones
    // they may spell: a mobile, a landline with its area code, a service number.
    static const QRegularExpression phonePattern(QStringLiteral("\\G\\d{2,4}(?:-\\d{2,8})+(?![\\d.])|\\G\\d{2,4}(?: \\d{2,8})+(?![\\d.])"));
    static const QRegularExpression phoneDigits(QStringLiteral("^(?:1[3-9]\\d{9}|0\\d{9,11}|[48]00\\d{7})$"));
    static const QRegularExpression numberPattern(
        QStringLiteral("\\G(\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.(\\d+))?"));

    Writer out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto startsNumber = [&](qsizetype at) { return at < n && isAsciiDigit(text[at]); };

    while (i < n) {
        out.readUpTo(i);
        const QChar c = text[i];
        const bool afterWordChar = i > 0 && (isAsciiLetter(text[i - 1]) || isAsciiDigit(text[i - 1]));

        // Letters are kept, to be read as a word or letter by letter; digits after
        // them are a number of their own (K21次 K二十一次, MP4 MP四, A380 A三八零),
        // but for a tone after a lower-case syllable (numbered pinyin: ni3).
        if (isAsciiLetter(c)) {
            qsizetype end = i;
            bool lower = true;
            for (; end < n && isAsciiLetter(text[end]); ++end)
                lower = lower && text[end].isLower();
            if (lower && end < n && text[end] >= u'1' && text[end] <= u'5'
                && (end + 1 == n || (!isAsciiDigit(text[end + 1]) && text[end + 1] != u'.')))
                ++end;
            out.plain(text.mid(i, end - i));
            i = end;
            continue;
        }

        // Currency before a number: "$5" 五美元.
        const Currency *currency = nullptr;
        for (const Currency &candidate : kCurrencies)
            if (c == QChar(candidate.symbol) && startsNumber(i + 1))
                currency = &candidate;

        // A sign before a number.
        const bool minus = (c == u'-' || c == u'−') && startsNumber(i + 1) && !afterWordChar;
        // After a closing bracket a + joins two things: (快走)+2次训练 加两次.
        const bool joins = c == u'+' && i > 0 && (text[i - 1] == u')' || text[i - 1] == u'）');
        const bool plus = c == u'+' && startsNumber(i + 1) && !afterWordChar && !joins;

        // A tilde before a number joins a range whatever it follows: 22日~23日.
        if (c == u'~' && i + 1 < n && isAsciiDigit(text[i + 1]) && i > 0) {
            out.plain(u"到");
            ++i;
            continue;
        }
        if (joins) {
            out.plain(u"加");
            ++i;
            continue;
        }
        if (!isAsciiDigit(c) && !currency && !minus && !plus) {
            out.plain(QStringView(&text.constData()[i], 1));
            ++i;
            continue;
        }
        const qsizetype start = currency || minus || plus ? i + 1 : i;

        // Times: 15:30 十五点三十分, 8:05:20 八点零五分二十秒.
        if (!currency && !minus && !plus) {
            // Phone numbers written in groups: 138-0000-1234, 0571 8888 6666, digit
            // by digit with a short pause between the groups.
            const auto phone = matchAt(phonePattern, text, start);
            if (phone.hasMatch()
                && phoneDigits.match(QString(phone.captured()).remove(u'-').remove(u' ')).hasMatch()) {
                static const QRegularExpression separator(QStringLiteral("[- ]"));
                const QStringList groups = phone.captured().split(separator);
                for (qsizetype g = 0; g < groups.size(); ++g) {
                    if (g > 0)
                        out.plain(u"，");
                    out.number(digitByDigit(groups[g], true), true);
                }
                i = phone.capturedEnd();
                continue;
            }
            const auto time = matchAt(timePattern, text, start);
            if (time.hasMatch() && time.captured(1).toInt() <= 24 && time.captured(2).toInt() < 60
                && (time.captured(3).isEmpty() || time.captured(3).toInt() < 60)) {
                // Two o'clock is 两点.
                const QString hour = time.captured(1).toInt() == 2 ? QStringLiteral("两") : cardinal(time.capturedView(1));
                out.number(hour + u'点', false);
                const QStringView minutes = time.capturedView(2);
                if (minutes != u"00" || !time.captured(3).isEmpty())
                    out.number((minutes.front() == u'0' && minutes != u"00" ? QStringLiteral("零") : QString())
                                   + cardinal(minutes) + u'分', false);
                if (!time.captured(3).isEmpty())
                    out.number(cardinal(time.capturedView(3)) + u'秒', false);
                i = time.capturedEnd();
                // A range of times: 9:00-17:30 九点到十七点三十分.
                if (i + 1 < n && (text[i] == u'-' || text[i] == u'~') && matchAt(timePattern, text, i + 1).hasMatch()) {
                    out.plain(u"到");
                    ++i;
                }
                continue;
            }
            // Scores: 3:1 三比一, and with a hyphen where a match is told of: 以1-0领先,
            // 比分为2-2, 3-5负于 三比五 (a range counts something: 3-5天 三到五天).
            static const QRegularExpression hyphenScore(QStringLiteral("\\G(\\d{1,2})-(\\d{1,2})(?![\\d.])"));
            auto score = matchAt(scorePattern, text, start);
            if (!score.hasMatch()) {
                score = matchAt(hyphenScore, text, start);
                if (score.hasMatch() && !isScore(QStringView(text).left(start), QStringView(text).mid(score.capturedEnd())))
                    score = {};
            }
            if (score.hasMatch()) {
                out.number(cardinal(score.capturedView(1)), false);
                out.plain(u"比");
                out.number(cardinal(score.capturedView(2)), false);
                i = score.capturedEnd();
                continue;
            }
            // Dates: 2024-12-12, 2024/12/12, 2024.12.12.
            const auto date = matchAt(datePattern, text, start);
            if (date.hasMatch() && date.captured(3).toInt() >= 1 && date.captured(3).toInt() <= 12
                && date.captured(4).toInt() >= 1 && date.captured(4).toInt() <= 31) {
                out.number(digitByDigit(date.capturedView(1)), true);
                out.plain(u"年");
                out.number(cardinal(date.capturedView(3)), false);
                out.plain(u"月");
                out.number(cardinal(date.capturedView(4)), false);
                out.plain(u"日");
                i = date.capturedEnd();
                continue;
            }
            // Versions and addresses with more than one dot: 1.2.3 一点二点三,
            // 192.168.1.1 一九二点一六八点一点一.
            const auto dotted = matchAt(dottedPattern, text, start);
            if (dotted.hasMatch()) {
                const QStringList groups = dotted.captured().split(u'.');
                QString reading;
                for (const QString &group : groups)
                    reading += (reading.isEmpty() ? QString() : QStringLiteral("点")) + digitByDigit(group);
                out.number(reading, true);
                i = dotted.capturedEnd();
                continue;
            }
        }

        const auto number = matchAt(numberPattern, text, start);
        if (!number.hasMatch()) { // a sign followed by a digit always matches; kept for safety
            out.plain(QStringView(&text.constData()[i], 1));
            ++i;
            continue;
        }
        QString integer = number.captured(1);
        const bool grouped = integer.contains(u',');
        integer.remove(u',');
        const QString fraction = number.captured(2);
        qsizetype end = number.capturedEnd();
        const QStringView after = QStringView(text).mid(end);
        const QStringView before = QStringView(text).left(i);

        // A second number after a range sign: 3-5 三到五, 3~5.
        // A fraction: 1/2 二分之一.
        if (fraction.isEmpty() && !grouped && after.size() >= 2 && after[0] == u'/' && isAsciiDigit(after[1])
            && !currency && !minus) {
            const auto denominator = matchAt(numberPattern, text, end + 1);
            if (denominator.hasMatch() && denominator.captured(2).isEmpty() && !denominator.captured(1).contains(u',')) {
                out.number(cardinal(denominator.capturedView(1)), false);
                out.plain(u"分之");
                out.number(cardinal(integer), false);
                i = denominator.capturedEnd();
                continue;
            }
        }

        // Percentages: 95% 百分之九十五, -3.5% 负百分之三点五.
        const bool percent = after.startsWith(u'%') || after.startsWith(u'‰');

        QString sign;
        if (minus) {
            bool temperature = false;
            for (const Unit &unit : kUnits)
                if (QStringView(unit.reading).startsWith(u"摄氏") || QStringView(unit.reading) == u"度")
                    temperature = temperature
                                  || QStringView(text).mid(end).startsWith(QStringView(unit.symbol));
            sign = temperature ? QStringLiteral("零下") : QStringLiteral("负");
        } else if (plus) {
            sign = QStringLiteral("正");
        }
        if (!sign.isEmpty())
            out.plain(sign);
        if (percent)
            out.plain(after.startsWith(u'%') ? u"百分之" : u"千分之");

        // Digit by digit: years before 年, numbers that start with 0, long digit
        // strings and numbers after words such as 电话 or 房间.
        // A range of years is read as years from its start: 1990-2000年.
        static const QRegularExpression rangeOfYears(QStringLiteral("^[-~到至]\\d{4}年"));
        const bool yearRange = integer.size() == 4 && fraction.isEmpty() && !grouped
                               && matchAt(rangeOfYears, after, 0).hasMatch();
        // A year of this or the last century is one also without its 年 where what it
        // names follows (2018开年, 2026全国两会), and not what it counts (2018元).
        const bool bareYear = integer.size() == 4 && fraction.isEmpty() && !grouped && !minus && !plus && !currency
                              && !percent && (integer.startsWith(u"19") || (integer.startsWith(u"20") && integer[2] <= u'3'))
                              && !integer.endsWith(u"00") && !after.isEmpty() && after[0] >= u'\u4e00' && after[0] <= u'\u9fff'
                              && !countsThings(after) && !QStringView(u"多余来几左上万亿千百").contains(after[0]);
        const bool year = yearRange || bareYear
                          || (integer.size() == 4 && fraction.isEmpty() && after.startsWith(u'年') && !grouped);
        // Identifiers (phone and room numbers, codes) say 1 as 幺, years as 一. Three
        // digits or more right after letters are a code too (A380).
        // So are the digits of a licence plate after its letter and a dot (京A·88888),
        // and a video's lines before its p or i (1080P, 720p).
        const bool resolution = integer.size() >= 3 && !after.isEmpty() && QStringView(u"pPiI").contains(after[0])
                                && (after.size() == 1 || !isAsciiLetter(after[1]));
        const bool afterLetter = (i > 0 && isAsciiLetter(text[i - 1]))
                                 || (i > 1 && (text[i - 1] == u'·' || text[i - 1] == u'-') && isAsciiLetter(text[i - 2]));
        const bool identifier = !grouped && fraction.isEmpty() && !percent && !currency && !minus
                                && ((integer.size() > 1 && integer.front() == u'0') || integer.size() >= 11
                                    || (integer.size() >= 3 && afterLetter) || resolution
                                    || (integer.size() >= 3 && precededByIdentifierWord(before))
                                    || (integer.size() >= 3 && followedByRoomWord(after)));
        if (year || identifier) {
            out.number(digitByDigit(integer, identifier), true);
            if (year && !yearRange && !bareYear) { // 2024年 is one stretch: the year with its 年
                out.plain(u"年");
                ++end;
            }
        } else {
            QString reading = cardinal(integer);
            // A lone 2 that counts is 两, but not after 第 (第二) or in a decimal.
            // So is a 2 that starts a range of counts: 2到3天 两到三天.
            static const QRegularExpression rangeOfCounts(QStringLiteral("^(?:到|至|-|~)\\d+(\\S+)"));
            const auto range = matchAt(rangeOfCounts, after, 0);
            if (integer == u"2" && fraction.isEmpty() && !percent
                && (countsThings(after) || (range.hasMatch() && countsThings(range.capturedView(1))))
                && !before.endsWith(u'第') && !before.endsWith(u'.'))
                reading = QStringLiteral("两");
            // Money in yuan with jiao and fen: 3.50元 三元五角, 0.05元 五分, ¥2.80 两元八角.
            const bool yuan = !currency || QStringView(currency->reading) == u"元";
            // A rate of exchange stays a decimal: 1美元兑换7.1元.
            const bool rate = before.right(6).contains(u'兑') || before.right(6).contains(QStringLiteral("汇率"));
            const bool money = !fraction.isEmpty() && fraction.size() <= 2 && !percent && !minus && !grouped
                               && yuan && !rate && (currency || after.startsWith(u'元'));
            if (money) {
                const int jiao = fraction[0].unicode() - u'0';
                const int fen = fraction.size() > 1 ? fraction[1].unicode() - u'0' : 0;
                const bool wholeYuan = std::any_of(integer.cbegin(), integer.cend(), [](QChar d) { return d != u'0'; }) || (jiao == 0 && fen == 0);
                auto counted = [](int d) { return QChar(d == 2 ? u'两' : kDigitNames[d]); }; // 两角, 两分
                reading = wholeYuan ? (integer == u"2" ? QStringLiteral("两") : cardinal(integer)) + u'元' : QString();
                if (jiao > 0)
                    reading += QString(counted(jiao)) + u'角';
                else if (fen > 0 && wholeYuan)
                    reading += u'零';
                if (fen > 0)
                    reading += QString(counted(fen)) + u'分';
                out.number(reading, false);
                if (!currency)
                    ++end; // the 元 is read already
                currency = nullptr;
            } else {
                if (!fraction.isEmpty())
                    reading += u'点' + digitByDigit(fraction);
                out.number(reading, false);
            }
        }
        if (percent)
            ++end;
        i = end;

        // Units and currencies after the number.
        bool unitRead = false;
        for (const Unit &unit : kUnits) {
            const QStringView symbol(unit.symbol);
            const QStringView rest = QStringView(text).mid(i);
            if (rest.startsWith(symbol)
                && (rest.size() == symbol.size() || !isAsciiLetter(rest[symbol.size()]))) {
                out.plain(unit.reading);
                i += symbol.size();
                unitRead = true;
                break;
            }
        }
        if (currency)
            out.plain(currency->reading);

        // Sizes and products: 12×8 十二乘八.
        if (!unitRead && i + 1 < n && text[i] == u'×' && isAsciiDigit(text[i + 1])) {
            out.plain(u"乘");
            ++i;
            continue;
        }

        // Ranges: 3-5, 3~5, 3—4级 三到五, also between measures (20℃~25℃, -4℃~-1℃).
        const bool dash = i + 1 < n && (text[i] == u'-' || text[i] == u'~' || text[i] == u'—' || text[i] == u'–');
        const bool toNumber = dash
                              && (isAsciiDigit(text[i + 1])
                                  || (text[i] != u'-' && i + 2 < n && text[i + 1] == u'-' && isAsciiDigit(text[i + 2])));
        if (toNumber && (!unitRead || text[i] != u'-' || isAsciiDigit(text[i + 1])) && (!year || yearRange) && !identifier) {
            out.plain(u"到");
            ++i;
            continue;
        }
    }
    out.readUpTo(n);
    // From places in the prepared text to places in the text given.
    QList<Source> sources = out.sources();
    for (Source &source : sources)
        source = {origin[source.start].start, origin[source.end - 1].end}; // never empty: a step reads one at least
    return {out.text(), out.numbers(), sources};
}

} // namespace speech
