// The Mandarin front end: what is read for a text (numbers, words with several
// readings, neutral tones, tone sandhi, Latin words), and that the program's
// Mandarin voices really say it, through espeak-ng and through an export.
#include "speech/espeak/EspeakLibrary.h"
#include "speech/mandarin/MandarinLexicon.h"
#include "speech/mandarin/MandarinNormalizer.h"
#include "speech/mandarin/MandarinReader.h"
#include "speech/mandarin/PolyphoneModel.h"
#include "speech/synthesis/ETextToSpeech.h"
#include "speech/synthesis/EspeakSynthesizer.h"
#include "support/WordErrors.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using speech::MandarinLexicon;
using speech::MandarinNormalizer;
using speech::MandarinReader;

namespace {

// The syllables the shared reader says for a text, as one line with spaces between them. Pauses
// and symbols add nothing, so "好，走。" gives "hao3 zou3" and "……！？" gives an empty string. Every
// tone is the one said after sandhi.
QString readAloud(const QString &text)
{
    // Bound on the first call and kept for every later one, so all the data rows and reading sets
    // go through one reader.
    static const MandarinReader &reader = MandarinReader::shared();
    // read() cuts the text into tokens and spoken() turns them into the line the rows compare.
    // Every reading check in this file goes through this pair, so a change to either one shows up
    // in every row.
    return MandarinReader::spoken(reader.read(text));
}

// The phonemes espeak-ng says for a text in one of its voices (PCM is no measure:
// the length of its pauses varies from call to call).
QStringList phonemesOf(const QString &voice, const QString &text)
{
    // Stays empty if synthesis yields no phonemes. espeakMandarinVoiceSaysTheReading requires more
    // than 20, so two empty lists can never pass as equal.
    QStringList phonemes;
    // The sample callback drops every buffer and returns true. The rate is whatever wordsPerMinute
    // gives for 0, the same on every call of this helper, so only the text and the voice change
    // the phonemes.
    speech::EspeakLibrary::instance().synthesize(voice, speech::EspeakSynthesizer::wordsPerMinute(0), text,
                                                 [](const int16_t *, std::size_t) { return true; }, true,
                                                 &phonemes);
    return phonemes;
}

// The espeak-ng voice that takes numbered pinyin: given "jin1 tian1 …" it says exactly the reading
// it is handed, which makes it the yardstick for the Mandarin voice. Given Chinese characters, it
// settles their readings in its own way.
const QString kPinyinVoice = QStringLiteral("Chinese (Mandarin, latin as Pinyin)");

// What vocarim-pinyin prints for `input` with `arguments`; a null string where it did
// not start, did not end within 30 s or ended with an error.
QString pinyinToolOutput(const QStringList &arguments, const QByteArray &input)
{
    // A fresh process for each call; pinyinTool runs it three times, each time with its own
    // arguments.
    QProcess tool;
    // The binary is looked for in the build directory, so it must be built before this test runs.
    // A missing binary makes waitForStarted fail.
    tool.start(QStringLiteral(VOCARIM_BINARY_DIR "/vocarim-pinyin"), arguments);
    // A tool that cannot start gives a null string. That fails the comparisons in pinyinTool, and
    // the --marked case checks for it outright before parsing rows.
    if (!tool.waitForStarted())
        return QString();
    // The whole input is written before waiting. Closing the write channel next gives the tool end
    // of input; without it, a tool that reads stdin to the end would wait until the 30 s timeout.
    tool.write(input);
    tool.closeWriteChannel();
    // A timeout, a crash and a non-zero exit code all count as failure, so a tool that prints the
    // right text and then fails still fails the test.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        // Stops a tool that is still running after the timeout before the null result is returned.
        tool.kill();
        return QString();
    }
    // Only standard output is kept, decoded as UTF-8; anything the tool writes to standard error
    // is not compared.
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

// Checks the Mandarin front end one layer at a time: the normalizer's text, the reader's syllables
// and pauses, its rules table and learned readings, the lexicon file, and then the espeak-ng
// voices and the command-line tool built on top of them.
class MandarinReadingTest : public QObject
{
    Q_OBJECT

private slots:
    // Fails the whole run on an empty lexicon instead of skipping. Without a lexicon, characters
    // pass through unread (see damagedLexiconIsRefused), and every reading row would fail with a
    // far less telling message.
    void initTestCase() { QVERIFY2(!MandarinLexicon::shared().isEmpty(), "the lexicon was not built"); }

    // Each row is a text and what the normalizer turns it into before reading. Digits become
    // Chinese numerals in the form their context calls for, and Latin letters stay as they are
    // (MP三, 4G网络).
    void numbersAndSymbolsInWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("integer") << "320" << "三百二十";
        QTest::newRow("teens") << "15" << "十五";
        // 10005 splits into groups of four as 1 | 0005: 一万 first, then the run of zeros before the
        // 5 is said once, as 零.
        QTest::newRow("inner zeros") << "10005" << "一万零五";
        // 100001000 splits as 1 | 0000 | 1000. The empty 万 group and the zeros around it fold into
        // a single 零 between 一亿 and 一千.
        QTest::newRow("zero group") << "100001000" << "一亿零一千";
        QTest::newRow("round") << "1200000" << "一百二十万";
        QTest::newRow("thousands separators") << "1,234,567" << "一百二十三万四千五百六十七";
        // A 2 heading a number before 千 is said 两; read as a digit it stays 二 (二零二四年).
        QTest::newRow("head two") << "2000" << "两千";
        QTest::newRow("decimal") << "3.14" << "三点一四";
        QTest::newRow("percentage") << "95%" << "百分之九十五";
        QTest::newRow("decimal percentage") << "3.5%" << "百分之三点五";
        QTest::newRow("negative") << "-7" << "负七";
        QTest::newRow("below zero") << "-5℃" << "零下五摄氏度";
        // Before 年 the digits are said one by one, as a year. The row "a count like a year" shows
        // four digits read as a count before 元 or 人.
        QTest::newRow("year") << "2024年" << "二零二四年";
        QTest::newRow("date") << "12月12日" << "十二月十二日";
        // A date written with hyphens gains 年, 月 and 日: the year is read digit by digit, and the
        // month and day as counts.
        QTest::newRow("numeric date") << "2024-12-12" << "二零二四年十二月十二日";
        QTest::newRow("time") << "15:30" << "十五点三十分";
        QTest::newRow("time with zero") << "08:05" << "八点零五分";
        QTest::newRow("full hour") << "9:00" << "九点";
        QTest::newRow("two o'clock") << "02:30" << "两点三十分";
        // 13812345678 is read digit by digit with 1 as 幺, as a phone number, though no word or
        // separator stands beside it.
        QTest::newRow("mobile number") << "13812345678" << "幺三八幺二三四五六七八";
        QTest::newRow("after 电话") << "电话010" << "电话零幺零";
        QTest::newRow("room") << "房间302" << "房间三零二";
        QTest::newRow("emergency number") << "请拨打110" << "请拨打幺幺零";
        // The same colon reads as a time in the rows above and as a score here. Both readings are
        // pinned, so any change to how a colon is judged must keep them apart.
        QTest::newRow("score") << "3:1" << "三比一";
        QTest::newRow("range of counts") << "2到3天" << "两到三天";
        QTest::newRow("ordinal") << "第2名" << "第二名";
        QTest::newRow("two that counts") << "2个人" << "两个人";
        QTest::newRow("range") << "3-5天" << "三到五天";
        QTest::newRow("tilde range") << "3~5" << "三到五";
        QTest::newRow("fraction") << "1/3" << "三分之一";
        QTest::newRow("distance") << "42km" << "四十二公里";
        QTest::newRow("speed") << "120km/h" << "一百二十公里每小时";
        QTest::newRow("weight") << "5kg" << "五公斤";
        QTest::newRow("money") << "¥100" << "一百元";
        // Yuan amounts split their decimals into 角 and 分. 3.50 gives 三元五角, dropping the zero 分;
        // 12.05 gives 十二元零五分, with a 零 where the 角 is missing.
        QTest::newRow("yuan and jiao") << "3.50元" << "三元五角";
        QTest::newRow("yuan, no jiao, fen") << "12.05元" << "十二元零五分";
        QTest::newRow("fen alone") << "0.05元" << "五分";
        QTest::newRow("two yuan eight jiao, after the sign") << "¥2.80" << "两元八角";
        QTest::newRow("jiao and fen") << "0.25元" << "两角五分";
        QTest::newRow("whole yuan with zeros") << "8.00元" << "八元";
        // A unit such as 万 between the number and 元 keeps the decimal reading. Dollars keep it
        // too, and also keep their trailing zero (三点五零美元).
        QTest::newRow("ten thousand yuan stays a decimal") << "1.5万元" << "一点五万元";
        QTest::newRow("dollars stay a decimal") << "$3.50" << "三点五零美元";
        QTest::newRow("a rate of exchange stays a decimal") << "兑换7.1元" << "兑换七点一元";
        // Two times joined by a hyphen form a range: 到 goes between them, and a full hour drops
        // its minutes (九点).
        QTest::newRow("a range of times") << "9:00-17:30" << "九点到十七点三十分";
        QTest::newRow("a room number") << "房间号是1208" << "房间号是幺二零八";
        // Full-width commas in the text come out as ASCII commas. The pauses the normalizer puts
        // between digit groups (row "mobile in groups" onwards) come out full-width, and the
        // expected strings keep that difference.
        QTest::newRow("a room before its word") << "交到302办公室，住1205房间，买了300个房间" << "交到三零二办公室,住幺二零五房间,买了三百个房间";
        QTest::newRow("licence plate") << "京A·88888" << "京A·八八八八八";
        // Before P or p the digits are said one by one, as a count of video lines; before Pa the
        // number is a count. The letters after a number decide.
        QTest::newRow("a video's lines, not a unit") << "1080P和720p，300Pa" << "幺零八零P和七二零p,三百Pa";
        QTest::newRow("the character zero") << "二〇〇五年，一〇八" << "二零零五年,一零八";
        // Full-width digits and the full-width percent sign are read like their ASCII forms.
        QTest::newRow("full width") << "１２３％" << "百分之一百二十三";
        QTest::newRow("a size") << "A4纸是210×297毫米" << "A四纸是二百一十乘二百九十七毫米";
        QTest::newRow("traditional") << "銀行後面" << "银行后面";
        QTest::newRow("digits after letters") << "MP3" << "MP三";
        QTest::newRow("train number") << "K21次" << "K二十一次";
        QTest::newRow("paper size") << "A3纸" << "A三纸";
        QTest::newRow("long code") << "A380" << "A三八零";
        // Digits after Latin letters are normally made Chinese (MP三, v二点零), but in numbered pinyin
        // they are tones and stay digits.
        QTest::newRow("numbered pinyin keeps its tone") << "ni3 hao3" << "ni3 hao3";
        QTest::newRow("version after a letter") << "v2.0" << "v二点零";
        QTest::newRow("version with two dots") << "1.2.3版" << "一点二点三版";
        // Dotted numbers read three ways in these rows: digit by digit in an address, as a date
        // when they start with a year, and part by part in a version (一点二点三版).
        QTest::newRow("address") << "192.168.1.1" << "一九二点一六八点一点一";
        QTest::newRow("dotted date") << "2024.12.12" << "二零二四年十二月十二日";
        QTest::newRow("letter after digits") << "4G网络" << "四G网络";
        // Hyphens and spaces between phone-number groups become full-width commas, so each group
        // is followed by a pause. Counts separated by spaces keep their spaces instead.
        QTest::newRow("mobile in groups") << "138-0000-1234" << "幺三八，零零零零，幺二三四";
        QTest::newRow("landline with spaces") << "0571 8888 6666" << "零五七幺，八八八八，六六六六";
        QTest::newRow("landline with a hyphen") << "010-12345678" << "零幺零，幺二三四五六七八";
        QTest::newRow("service number") << "400-820-8820" << "四零零，八二零，八八二零";
        QTest::newRow("counts in groups stay counts") << "100 200 300" << "一百 二百 三百";
        QTest::newRow("range of years") << "1990-2000年" << "一九九零到二零零零年";
        QTest::newRow("a year without 年") << "2019开春，2024全年" << "二零一九开春,二零二四全年";
        QTest::newRow("a model year") << "2021款" << "二零二一款";
        // Four digits before a counting word such as 元 or 人 form a count (两千零一十九). Before 年, 款 or
        // 开春 they are a year.
        QTest::newRow("a count like a year") << "2019元，2018人，2000多名" << "两千零一十九元,两千零一十八人,两千多名";
        QTest::newRow("scores with a hyphen") << "以2-1领先，比分为0-0，3-5负于对手" << "以二比一领先,比分为零比零,三比五负于对手";
        QTest::newRow("a range with a hyphen stays a range") << "每晚7-9小时" << "每晚七到九小时";
        // A dash or tilde between two numbers becomes 到. A minus before ℃ becomes 零下 at both ends
        // of a range.
        QTest::newRow("ranges with a dash or a tilde") << "风力3—4级，12日~14日，-4℃~-1℃" << "风力三到四级,十二日到十四日,零下四摄氏度到零下一摄氏度";
        // Full-width brackets come out as ASCII brackets. A + between a clause and a count is said
        // 加, unlike the sign of +1 in the row "a digit 1 that counts nothing".
        QTest::newRow("a plus joining two things") << "快走（30分钟）+2次训练" << "快走(三十分钟)加两次训练";
        QTest::newRow("range of counts in years") << "3-5年" << "三到五年";
        QTest::newRow("version") << "Qt 6" << "Qt 六";
    }
    void numbersAndSymbolsInWords()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        // Only the text of the normalizer's result is compared; anything else normalize() returns
        // goes unchecked here.
        QCOMPARE(MandarinNormalizer::normalize(text).text, normalized);
    }

    // Each row: a text and what a careful reader says for it.
    void readingsOfWords_data()
    {
        // Tones are written as said, after sandhi, with 5 for the neutral tone. In 我只要水, 我 becomes
        // wo2 before zhi3, and 只 keeps its third tone because 要 is fourth.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("said");
        // Words with several readings, settled by the word they are in.
        QTest::newRow("银行 行长") << "银行行长" << "yin2 hang2 hang2 zhang3";
        QTest::newRow("长大 成长") << "孩子长大了" << "hai2 zi5 zhang3 da4 le5";
        QTest::newRow("重新") << "重新开始" << "chong2 xin1 kai1 shi3";
        QTest::newRow("音乐") << "音乐" << "yin1 yue4";
        QTest::newRow("睡觉") << "该睡觉了" << "gai1 shui4 jiao4 le5";
        QTest::newRow("还钱") << "他还钱了" << "ta1 huan2 qian2 le5";
        QTest::newRow("还 as still") << "他还在家" << "ta1 hai2 zai4 jia1";
        // Characters whose word is themselves, settled by their neighbours.
        QTest::newRow("得 must") << "我得走了" << "wo3 dei2 zou3 le5";
        QTest::newRow("得 complement") << "他跑得很快" << "ta1 pao3 de5 hen3 kuai4";
        QTest::newRow("地 adverbial") << "他慢慢地走" << "ta1 man4 man4 de5 zou3";
        QTest::newRow("只 measure") << "一只猫" << "yi4 zhi1 mao1";
        QTest::newRow("只 only") << "我只要水" << "wo2 zhi3 yao4 shui3";
        QTest::newRow("行 line") << "第三行" << "di4 san1 hang2";
        QTest::newRow("种 plant") << "我们种树" << "wo3 men5 zhong4 shu4";
        QTest::newRow("着 aspect") << "他笑着说" << "ta1 xiao4 zhe5 shuo1";
        QTest::newRow("着 asleep") << "孩子睡着了" << "hai2 zi5 shui4 zhao2 le5";
        // Before a title, 曾 and 单 take their surname readings, zeng1 and shan4, against 曾 ceng2 of
        // once in a later row.
        QTest::newRow("surname before a title") << "曾先生和单老师" << "zeng1 xian1 sheng5 he2 shan4 lao3 shi1";
        QTest::newRow("surname after 姓") << "他姓单" << "ta1 xing4 shan4";
        QTest::newRow("曾 as once") << "他曾来过" << "ta1 ceng2 lai2 guo5";
        QTest::newRow("著 traditional aspect") << "他笑著說，等著我" << "ta1 xiao4 zhe5 shuo1 deng3 zhe5 wo3";
        QTest::newRow("著 written") << "他的著作很顯著" << "ta1 de5 zhu4 zuo4 hen2 xian3 zhu4";
        QTest::newRow("教 verb") << "她教我中文" << "ta1 jiao1 wo3 zhong1 wen2";
        QTest::newRow("过 aspect") << "我去过北京" << "wo3 qu4 guo5 bei3 jing1";
        // Neutral tones.
        QTest::newRow("kinship") << "妈妈和爸爸" << "ma1 ma5 he2 ba4 ba5";
        QTest::newRow("东西 thing") << "买东西" << "mai3 dong1 xi5";
        QTest::newRow("朋友") << "老朋友" << "lao3 peng2 you5";
        // The full-width question mark and full stop add no syllable, and 吗 and 吧 are neutral.
        QTest::newRow("particles") << "你去吗？好吧。" << "ni3 qu4 ma5 hao3 ba5";
        // Settled by the words around them.
        QTest::newRow("还 ending its clause") << "贷款要按时还，不然" << "dai4 kuan3 yao4 an4 shi2 huan2 bu4 ran2";
        // A doubled one-syllable verb says its copy in the neutral tone. The first 扫 still turns
        // from third to second before it, as if the copy were third: sao3 sao3 is said sao2 sao5.
        QTest::newRow("地 the ground, after 把 or a measure") << "再把地扫扫" << "zai4 ba3 di4 sao2 sao5";
        QTest::newRow("地 a field, and 种 to plant") << "这块地种的是玉米" << "zhe4 kuai4 di4 zhong4 de5 shi4 yu4 mi3";
        QTest::newRow("调 transferred") << "他被调到了上海" << "ta1 bei4 diao4 dao4 le5 shang4 hai3";
        QTest::newRow("调 tuned") << "空调的温度不要调得太低" << "kong1 tiao2 de5 wen1 du4 bu2 yao4 tiao2 de5 tai4 di1";
        QTest::newRow("中 of a prize") << "买彩票中了大奖" << "mai2 cai3 piao4 zhong4 le5 da4 jiang3";
        // Digits read inside a clause take sandhi too: 5.6 is wu3 dian3 liu4, said wu2 dian3 liu4.
        QTest::newRow("为 as is, after a measure") << "震级为5.6级" << "zhen4 ji2 wei2 wu2 dian3 liu4 ji2";
        QTest::newRow("数了数") << "我数了数" << "wo2 shu3 le5 shu3";
        QTest::newRow("V不了 cannot") << "去不了了" << "qu4 bu4 liao3 le5";
        QTest::newRow("过 after a verb") << "从来没有吵过架" << "cong2 lai2 mei2 you2 chao3 guo5 jia4";
        QTest::newRow("过 after a verb of two") << "以前没有发生过。" << "yi3 qian2 mei2 you3 fa1 sheng1 guo5";
        QTest::newRow("过 of time passing") << "时间过得很快" << "shi2 jian1 guo4 de5 hen3 kuai4";
        QTest::newRow("一 that counts a bus") << "最后一班车" << "zui4 hou4 yi4 ban1 che1";
        QTest::newRow("一 last in a fraction") << "五分之一的同学" << "wu3 fen1 zhi1 yi1 de5 tong2 xue2";
        QTest::newRow("一 last in a ratio") << "按二比一的比例" << "an4 er4 bi3 yi1 de5 bi3 li4";
        QTest::newRow("一 last in a score") << "以2:1结束" << "yi3 er4 bi3 yi1 jie2 shu4";
        QTest::newRow("穿着 wearing") << "这双鞋穿着很舒服" << "zhe4 shuang1 xie2 chuan1 zhe5 hen3 shu1 fu5";
        QTest::newRow("都 all, after 花") << "公园里的花都开了" << "gong1 yuan2 li3 de5 hua1 dou1 kai1 le5";
        QTest::newRow("调 a person transferred") << "公司把她调到广州" << "gong1 si1 ba3 ta1 diao4 dao4 guang3 zhou1";
        QTest::newRow("调 a setting tuned") << "把音量调到最大" << "ba3 yin1 liang4 tiao2 dao4 zui4 da4";
        QTest::newRow("假 counted days off") << "我请了两天假" << "wo2 qing3 le5 liang3 tian1 jia4";
        QTest::newRow("转 spinning") << "陀螺转得飞快" << "tuo2 luo2 zhuan4 de5 fei1 kuai4";
        QTest::newRow("转 turning to") << "向右转" << "xiang4 you4 zhuan3";
        QTest::newRow("卡 stuck") << "抽屉卡住了" << "chou1 ti5 qia3 zhu4 le5";
        QTest::newRow("卡 a card") << "我的卡在钱包里" << "wo3 de5 ka3 zai4 qian2 bao1 li3";
        QTest::newRow("冲 blunt") << "这酒太冲了" << "zhe4 jiu3 tai4 chong4 le5";
        QTest::newRow("冲 rushing") << "他冲进了房间" << "ta1 chong1 jin4 le5 fang2 jian1";
        QTest::newRow("缝 sewing") << "帮我缝扣子" << "bang1 wo3 feng2 kou4 zi5";
        QTest::newRow("缝 a crack") << "门上有一道缝" << "men2 shang4 you3 yi2 dao4 feng4";
        // Settled by words further away in the sentence.
        QTest::newRow("露 showing off, past 了") << "他在晚会上露了一手" << "ta1 zai4 wan3 hui4 shang4 lou4 le5 yi4 shou3";
        QTest::newRow("结 bearing fruit") << "苹果树结满了果实" << "ping2 guo3 shu4 jie1 man3 le5 guo3 shi2";
        QTest::newRow("结 tying the knot") << "他们结了婚" << "ta1 men5 jie2 le5 hun1";
        // 落 of left behind is la4. 把 before 手 shows third-tone sandhi across words (ba2 shou3).
        QTest::newRow("落 left behind, after 把") << "她把手机落在出租车上了" << "ta1 ba2 shou3 ji1 la4 zai4 chu1 zu1 che1 shang4 le5";
        QTest::newRow("落 a gaze falling") << "他把目光落在远处的山上" << "ta1 ba3 mu4 guang1 luo4 zai4 yuan3 chu4 de5 shan1 shang4";
        QTest::newRow("干 wet things drying") << "衣服晒一会儿就干了" << "yi1 fu5 shai4 yi2 hui4 er5 jiu4 gan1 le5";
        QTest::newRow("干 a thing done") << "这件事我就干了" << "zhe4 jian4 shi4 wo3 jiu4 gan4 le5";
        QTest::newRow("倒 pouring") << "我去给客人倒茶" << "wo3 qu4 gei3 ke4 ren2 dao4 cha2";
        QTest::newRow("倒 backwards, 转 by so much") << "把表盘倒着转两圈" << "ba2 biao3 pan2 dao4 zhe5 zhuan4 liang3 quan1";
        QTest::newRow("倒 falling") << "那棵树倒在路边" << "na4 ke1 shu4 dao3 zai4 lu4 bian1";
        QTest::newRow("转 forwards") << "电机只能正转" << "dian4 ji1 zhi3 neng2 zheng4 zhuan4";
        QTest::newRow("转 passing on") << "请把这封信转给他" << "qing2 ba3 zhe4 feng1 xin4 zhuan2 gei3 ta1";
        QTest::newRow("铺 laying out") << "草席铺在床上" << "cao3 xi2 pu1 zai4 chuang2 shang4";
        QTest::newRow("钉 nailing") << "画被钉在墙上" << "hua4 bei4 ding4 zai4 qiang2 shang4";
        QTest::newRow("钉 a nail") << "墙上有一颗钉" << "qiang2 shang4 you3 yi4 ke1 ding1";
        QTest::newRow("长 growing, before 不") << "这棵苗长不大" << "zhe4 ke1 miao2 zhang3 bu2 da4";
        QTest::newRow("得 must, after 最好") << "你最好得早点走" << "ni3 zui4 hao2 dei3 zao2 dian2 zou3";
        QTest::newRow("地方 of the regions") << "地方政府出台了新规" << "di4 fang1 zheng4 fu3 chu1 tai2 le5 xin1 gui1";
        QTest::newRow("地方 a place") << "这个地方很安静" << "zhe4 ge5 di4 fang5 hen3 an1 jing4";
        QTest::newRow("穿着 attire") << "他的穿着很讲究" << "ta1 de5 chuan1 zhuo2 hen2 jiang3 jiu5";
        QTest::newRow("穿着 wearing") << "他穿着一件大衣" << "ta1 chuan1 zhe5 yi2 jian4 da4 yi1";
        QTest::newRow("正当 legitimate") << "保护消费者的正当利益" << "bao3 hu4 xiao1 fei4 zhe3 de5 zheng4 dang4 li4 yi4";
        QTest::newRow("正当 just when") << "正当大家准备出发的时候" << "zheng4 dang1 da4 jia1 zhun3 bei4 chu1 fa1 de5 shi2 hou5";
        // 地 after a doubled word is de5. 低低 stays di1 di1, because the copy of a doubled adjective
        // is not made neutral.
        QTest::newRow("地 after a doubled word") << "风慢慢地停了，她低低地叹气" << "feng1 man4 man4 de5 ting2 le5 ta1 di1 di1 de5 tan4 qi4";
        QTest::newRow("地 after an adjective the lexicon joined") << "他幼稚地笑了" << "ta1 you4 zhi4 de5 xiao4 le5";
        QTest::newRow("一声 after a sound") << "门砰的一声关上了" << "men2 peng1 de5 yi4 sheng1 guan1 shang4 le5";
        QTest::newRow("过 before 完") << "过完春节再说" << "guo4 wan2 chun1 jie2 zai4 shuo1";
        QTest::newRow("过 of skipping") << "这一步可以跳过" << "zhe4 yi2 bu4 ke2 yi3 tiao4 guo4";
        QTest::newRow("神将") << "庙里供着一尊神将" << "miao4 li3 gong4 zhe5 yi4 zun1 shen2 jiang4";
        QTest::newRow("庄子 a village, 庄子 the philosopher") << "那个庄子的人读过庄子" << "na4 ge5 zhuang1 zi5 de5 ren2 du2 guo5 zhuang1 zi3";
        // A character standing alone as a verb takes the verb's reading, the lexicon's
        // other readings living in its words (卷 of 试卷, 扇 of 扇子, 钻 of 钻石).
        QTest::newRow("卷 rolling up, 卷 a volume") << "把席子卷起来放进第二卷书旁" << "ba3 xi2 zi5 juan2 qi3 lai2 fang4 jin4 di4 er4 juan4 shu1 pang2";
        QTest::newRow("扇 counted, 扇 fanning") << "那扇窗开着，她用手扇风" << "na4 shan4 chuang1 kai1 zhe5 ta1 yong4 shou3 shan1 feng1";
        QTest::newRow("扇 counted after 单") << "单扇的木门" << "dan1 shan4 de5 mu4 men2";
        QTest::newRow("verbs after 已 and 要") << "菜已种下，明天要背去卖" << "cai4 yi3 zhong4 xia4 ming2 tian1 yao4 bei1 qu4 mai4";
        QTest::newRow("verbs before a count") << "他背两袋米，种三棵树" << "ta1 bei1 liang3 dai4 mi3 zhong4 san1 ke1 shu4";
        QTest::newRow("nouns counted") << "买这种菜，再拿三颗钉" << "mai3 zhe4 zhong3 cai4 zai4 na2 san1 ke1 ding1";
        QTest::newRow("担 carrying, 担 a load") << "他担着一担柴" << "ta1 dan1 zhe5 yi2 dan4 chai2";
        QTest::newRow("a count after a verb, not the next clause's") << "他背三袋米；她弓着背一坐一天" << "ta1 bei1 san1 dai4 mi3 ta1 gong1 zhe5 bei4 yi2 zuo4 yi4 tian1";
        QTest::newRow("笼 covering, 一层, 弄") << "山间笼着一层雾，他去弄点水，在家里弄了饭" << "shan1 jian1 long3 zhe5 yi4 ceng2 wu4 ta1 qu4 nong4 dian2 shui3 zai4 jia1 li3 nong4 le5 fan4";
        QTest::newRow("为 after a naming verb") << "大家称他为老师" << "da4 jia1 cheng1 ta1 wei2 lao3 shi1";
        // Adjacent literals join with nothing between them. The space that ends each part is what
        // keeps its last syllable apart from the next, and every long expected reading below is
        // split the same way.
        QTest::newRow("a verb before 了: 还 giving back, 着 catching, 重 twice")
            << "他还了书还在看，这还了得，他着了凉，写重了两个字，行李太重了"
            << "ta1 huan2 le5 shu1 hai2 zai4 kan4 zhe4 hai2 liao3 de2 ta1 zhao2 le5 liang2 xie3 chong2 le5 liang3 ge4 zi4 "
               "xing2 li5 tai4 zhong4 le5";
        QTest::newRow("难 suffered, 落下 left behind")
            << "他们遭了难，我把钥匙落下了，飞机落下了"
            << "ta1 men5 zao1 le5 nan4 wo2 ba3 yao4 shi5 la4 xia4 le5 fei1 ji1 luo4 xia4 le5";
        QTest::newRow("当 of taking someone for, not of when")
            << "你别当我是傻子，当他是老师的时候"
            << "ni3 bie2 dang4 wo3 shi4 sha3 zi5 dang1 ta1 shi4 lao3 shi1 de5 shi2 hou5";
        QTest::newRow("晕 fainting, a halo; 弄 handling, a lane")
            << "他晕了过去，南晕轮轨道，把羽毛弄干，新华路593弄"
            << "ta1 yun1 le5 guo4 qu4 nan2 yun4 lun2 gui3 dao4 ba2 yu3 mao2 nong4 gan4 xin1 hua2 lu4 wu2 bai2 jiu3 shi2 san1 long4";
        QTest::newRow("晕 of a halo after what has one; 扒 of cooking against pulling down")
            << "冰晕和黑洞的晕，他的晕了过去，德州扒鸡，工人扒墙，烧、熘、扒、炒"
            << "bing1 yun4 he2 hei1 dong4 de5 yun4 ta1 de5 yun1 le5 guo4 qu4 de2 zhou1 pa2 ji1 gong1 ren2 ba1 qiang2 shao1 liu1 pa2 chao3";
        QTest::newRow("扇 the noun at a word's end; 铺 a shop after its goods, laying out")
            << "新会葵扇，双扇木门，扇状雌蕊，他扇了我一巴掌，鱼铺的老板，泉河铺乡，刚铺的路，铺在地上"
            << "xin1 hui4 kui2 shan4 shuang1 shan4 mu4 men2 shan4 zhuang4 ci2 rui3 ta1 shan1 le5 wo3 yi4 ba1 zhang5 "
               "yu2 pu4 de5 lao2 ban3 quan2 he2 pu4 xiang1 gang1 pu1 de5 lu4 pu1 zai4 di4 shang4";
        QTest::newRow("藏 of Tibet, 卷 of a volume's number, 曲 of music, 杆 of a lever")
            << "驻藏大臣率藏军，把钱藏起来，卷一百八十三，把席子卷起来，星球大战七部曲，曲折的路，推下操纵杆，常规驾驶杆，旗杆"
            << "zhu4 zang4 da4 chen2 shuai4 zang4 jun1 ba3 qian2 cang2 qi3 lai2 juan4 yi4 bai3 ba1 shi2 san1 ba3 xi2 zi5 "
               "juan2 qi3 lai2 xing1 qiu2 da4 zhan4 qi1 bu4 qu3 qu1 zhe2 de5 lu4 tui1 xia4 cao1 zong4 gan3 chang2 gui1 "
               "jia4 shi2 gan3 qi2 gan1";
        QTest::newRow("撒 and 塞 in a foreign name, not as verbs")
            << "以撒的结合，撒迪升任右丞，大家都撒了盐，博塞，塞纳河，塞给他一张纸"
            << "yi3 sa1 de5 jie2 he2 sa1 di2 sheng1 ren4 you4 cheng2 da4 jia1 dou1 sa3 le5 yan2 bo2 sai4 sai4 na4 he2 "
               "sai1 gei3 ta1 yi4 zhang1 zhi3";
        QTest::newRow("为 after appointing, demoting and mistaking")
            << "召为宫使，降镇远府为镇远州，武城已传讹为讲武城，他迁为侍郎，我们都为他高兴"
            << "zhao4 wei2 gong1 shi3 jiang4 zhen4 yuan2 fu3 wei2 zhen4 yuan3 zhou1 wu3 cheng2 yi3 chuan2 e2 wei2 jiang2 wu3 "
               "cheng2 ta1 qian1 wei2 shi4 lang2 wo3 men5 dou1 wei4 ta1 gao1 xing4";
        QTest::newRow("燕 of the state against the swallow; 朴 plain against the surname")
            << "燕王起兵，后燕宗室，一只燕子，雨燕，太朴，朴正熙"
            << "yan1 wang2 qi3 bing1 hou4 yan1 zong1 shi4 yi4 zhi1 yan4 zi5 yu3 yan4 tai4 pu3 piao2 zheng4 xi1";
        QTest::newRow("汗 of a khan after his name; 削 of stripping a rank")
            << "札萨克图汗亲弟，出了一身汗，削亲王品级，削苹果"
            << "zha2 sa4 ke4 tu2 han2 qin1 di4 chu1 le5 yi4 shen1 han4 xue1 qin1 wang2 pin3 ji2 xiao1 ping2 guo3";
        QTest::newRow("耶 spelling a name; 椎 of a vertebra")
            << "基耶蒂总教区，耶稣，椎体和椎弓"
            << "ji1 ye1 di4 zong3 jiao4 qu1 ye1 su1 zhui1 ti3 he2 zhui1 gong1";
        QTest::newRow("量 of an amount, 镐 of a pick, 难 of a disaster, 轧 of rolling steel")
            << "计算量已超出，一铁镐下去，李昌镐，矿难，热轧带钢，轧死了"
            << "ji4 suan4 liang4 yi3 chao1 chu1 yi4 tie2 gao3 xia4 qu4 li3 chang1 hao4 kuang4 nan4 re4 zha2 dai4 gang1 "
               "ya4 si3 le5";
        QTest::newRow("盛 of filling a bowl; 缝 sewn onto")
            << "盛米饭的碗，盛大的集会，校徽缝于左胸，石缝"
            << "cheng2 mi3 fan4 de5 wan3 sheng4 da4 de5 ji2 hui4 xiao4 hui1 feng2 yu2 zuo3 xiong1 shi2 feng4";
        QTest::newRow("particles that end a clause, against a cry and a doubled sound")
            << "该到收获的季节啦，告就告呗，手艺做哩，好不咯，拎出来哦，走啰，好嘞，加油哟，快来呐，好哇，哦！啦啦啦，咯咯声，七十英哩"
            << "gai1 dao4 shou1 huo4 de5 ji4 jie2 la5 gao4 jiu4 gao4 bei5 shou3 yi4 zuo4 li5 hao3 bu4 lo5 lin1 chu1 lai2 o5 "
               "zou3 luo5 hao3 lei5 jia1 you2 yo5 kuai4 lai2 na5 hao3 wa5 o4 la1 la1 la1 ge1 ge1 sheng1 qi1 shi2 ying1 li3";
        QTest::newRow("过 after a verb where the sentence says once or never; 撇清, 不妥当")
            << "他曾经效力过三个俱乐部，从未参加过比赛，曾走过来，他撇清了关系，此举不妥当"
            << "ta1 ceng2 jing1 xiao4 li4 guo5 san1 ge4 ju4 le4 bu4 cong2 wei4 can1 jia1 guo5 bi3 sai4 ceng2 zou3 guo4 lai2 "
               "ta1 pie1 qing1 le5 guan1 xi4 ci2 ju3 bu4 tuo3 dang4";
        QTest::newRow("words the word list had wrong")
            << "希腊人，种姓制度，广渠门，汉传佛教，重录旁白，乐评人，捋起袖子"
            << "xi1 la4 ren2 zhong3 xing4 zhi4 du4 guang3 qu2 men2 han4 chuan2 fo2 jiao4 chong2 lu4 pang2 bai2 yue4 ping2 ren2 "
               "luo1 qi3 xiu4 zi5";
        QTest::newRow("得 must before 有人, 长 of healing, 觉 of sleep, 转 round something, 结 of fruit")
            << "这件事得有人管，伤口还没长好，这条路长好几公里，睡不着觉，睡前觉得很累，围着他转了一圈，绕过路口转向东，苹果结得又大又红，如果结了婚"
            << "zhe4 jian4 shi4 dei2 you3 ren2 guan3 shang1 kou3 hai2 mei2 zhang2 hao3 zhe4 tiao2 lu4 chang2 hao2 ji3 gong1 li3 "
               "shui4 bu4 zhao2 jiao4 shui4 qian2 jue2 de5 hen3 lei4 wei2 zhe5 ta1 zhuan4 le5 yi4 quan1 rao4 guo4 lu4 kou2 "
               "zhuan3 xiang4 dong1 ping2 guo3 jie1 de5 you4 da4 you4 hong2 ru2 guo3 jie2 le5 hun1";
        QTest::newRow("以 A 为 B; 当 serving as against pawned; 得 opening a clause; 长 after a degree word; 争得")
            << "熊猫以竹子为食，以人民为中心的思想，以实际行动为群众办实事，他当了一名教师，把表当了，裤子太长了，得拿去改一改，头发不长了，争得面红耳赤，争得荣誉"
            << "xiong2 mao1 yi3 zhu2 zi5 wei2 shi2 yi3 ren2 min2 wei2 zhong1 xin1 de5 si1 xiang3 yi3 shi2 ji4 xing2 dong4 "
               "wei4 qun2 zhong4 ban4 shi2 shi4 ta1 dang1 le5 yi4 ming2 jiao4 shi1 ba2 biao3 dang4 le5 ku4 zi5 tai4 chang2 le5 "
               "dei3 na2 qu4 gai3 yi5 gai3 tou2 fa5 bu4 zhang3 le5 zheng1 de5 mian4 hong2 er3 chi4 zheng1 de2 rong2 yu4";
        QTest::newRow("儿 said with a noun; 得 of can; 场 of what befalls against a match")
            << "饺子馅儿调得香，还用得着你吗，我受不了也受得了，下了一场大雨，那场病，哭了一场，一场比赛，机场暴雨"
            << "jiao3 zi5 xian4 er5 tiao2 de5 xiang1 hai2 yong4 de5 zhao2 ni3 ma5 wo3 shou4 bu4 liao2 ye3 shou4 de5 liao3 "
               "xia4 le5 yi4 chang2 da4 yu3 na4 chang2 bing4 ku1 le5 yi4 chang2 yi4 chang2 bi3 sai4 ji1 chang3 bao4 yu3";
        // In 2150, 一 before 百 is yi4, and 百 becomes bai2 before wu3. In 11000, 一 before 万 is yi2
        // and before 千 yi4. 110000 keeps yi1 after 十, and 101 ends in yi1.
        QTest::newRow("一 counting hundreds and thousands inside a number, not after ten or at the end")
            << "人均2150元，11000元，110000元，101个"
            << "ren2 jun1 liang3 qian1 yi4 bai2 wu3 shi2 yuan2 yi2 wan4 yi4 qian1 yuan2 shi2 yi1 wan4 yuan2 "
               "yi4 bai3 ling2 yi1 ge4";
        QTest::newRow("surnames before a rank or an elder's title; 任 not before a post; places")
            << "解连长带队，曾老先生，任老师，他曾任总经理，区县长，天台宗，洪洞县，武汉黄陂区"
            << "xie4 lian2 zhang3 dai4 dui4 zeng1 lao3 xian1 sheng5 ren2 lao3 shi1 ta1 ceng2 ren4 zong3 jing1 li3 "
               "qu1 xian4 zhang3 tian1 tai1 zong1 hong2 tong2 xian4 wu3 han4 huang2 pi2 qu1";
        QTest::newRow("过 in words of never and once and after 学 before 日语; 得过 obtained; heavy 重重的; a cock's 喔喔")
            << "他没吃过什么苦，从未见过，蜗牛背着重重的壳，困难重重，公鸡喔喔地叫，我学过日语，他得过冠军，他得过去看看，我们见过面"
            << "ta1 mei2 chi1 guo5 shen2 me5 ku3 cong2 wei4 jian4 guo5 wo1 niu2 bei1 zhe5 zhong4 zhong4 de5 ke2 "
               "kun4 nan5 chong2 chong2 gong1 ji1 wo1 wo1 de5 jiao4 wo3 xue2 guo5 ri4 yu3 ta1 de2 guo5 guan4 jun1 "
               "ta1 dei3 guo4 qu4 kan4 kan5 wo3 men5 jian4 guo5 mian4";
        QTest::newRow("晕 said again, 吐 of throwing up, 和 of dough, 连过 passing, 多地 places")
            << "她晕车晕得厉害，一上车就想吐，他吐了一地，吐了一口痰，面和好以后，双方和好了，他连过三人，南方多地降雨"
            << "ta1 yun4 che1 yun4 de5 li4 hai4 yi2 shang4 che1 jiu4 xiang3 tu4 ta1 tu4 le5 yi2 di4 tu3 le5 yi4 kou3 tan2 "
               "mian4 huo2 hao2 yi3 hou4 shuang1 fang1 he2 hao3 le5 ta1 lian2 guo4 san1 ren2 nan2 fang1 duo1 di4 jiang4 yu3";
        QTest::newRow("lines of text; 为 after 设; 长 after a change; 帧率")
            << "插入一个空行，首行缩进，移到行首，把末行删掉，设为必填项，时间变长了，帧率很高"
            << "cha1 ru4 yi2 ge4 kong4 hang2 shou3 hang2 suo1 jin4 yi2 dao4 hang2 shou3 ba3 mo4 hang2 shan1 diao4 "
               "she4 wei2 bi4 tian2 xiang4 shi2 jian1 bian4 chang2 le5 zhen1 lv4 hen3 gao1";
        // 零点一 keeps yi1 before 个, as a decimal digit, while 三点一刻 counts a quarter and says yi2.
        QTest::newRow("a decimal digit after 零点; 上调 of raising; 空落落; 一宿")
            << "下降零点一个百分点，三点一刻，汇率上调了，心里空落落的，他一宿没合眼"
            << "xia4 jiang4 ling2 dian3 yi1 ge4 bai3 fen1 dian3 san1 dian3 yi2 ke4 hui4 lv4 shang4 tiao2 le5 "
               "xin1 li3 kong1 luo4 luo4 de5 ta1 yi4 xiu3 mei2 he2 yan3";
        QTest::newRow("words the learned readings read as the data set's labels, against the dictionary")
            << "他在银行供职，挣脱束缚，信号的相位，拍着肚皮，翘首以盼，见不得人的勾当，挑起内战，挑起重担"
            << "ta1 zai4 yin2 hang2 gong4 zhi2 zheng4 tuo1 shu4 fu4 xin4 hao4 de5 xiang4 wei4 pai1 zhe5 du4 pi2 "
               "qiao2 shou2 yi3 pan4 jian4 bu5 de5 ren2 de5 gou4 dang5 tiao2 qi3 nei4 zhan4 tiao1 qi3 zhong4 dan4";
        QTest::newRow("everyday 攒, 吁, 垛, 喔, 哩 and 姥 against the encyclopedia's")
            << "她攒了一笔钱，人头攒动，他长吁了一口气，一垛柴火，城垛，俞垛公社，喔，原来如此，好喔，他在家哩，七十英哩，我姥家，天姥山"
            << "ta1 zan3 le5 yi4 bi3 qian2 ren2 tou2 cuan2 dong4 ta1 chang2 xu1 le5 yi4 kou3 qi4 yi2 duo4 chai2 huo5 "
               "cheng2 duo3 yu2 duo3 gong1 she4 o1 yuan2 lai2 ru2 ci3 hao3 o5 ta1 zai4 jia1 li5 qi1 shi2 ying1 li3 wo2 lao3 jia1 tian1 mu3 shan1";
        QTest::newRow("还给 of also doing for someone against giving back; 先到先得")
            << "老板还给我们做了一顿饭，把书还给我，还给他钱，先到先得"
            << "lao2 ban3 hai2 gei2 wo3 men5 zuo4 le5 yi2 dun4 fan4 ba3 shu1 huan2 gei2 wo3 huan2 gei3 ta1 qian2 "
               "xian1 dao4 xian1 de2";
        QTest::newRow("著 of writing in simplified text; 长 of growing before a count")
            << "老子著有道德经，以风景著称，拿著书，竹子一天能长一米，这条路长一公里"
            << "lao2 zi3 zhu4 you3 dao4 de2 jing1 yi3 feng1 jing3 zhu4 cheng1 na2 zhe5 shu1 zhu2 zi5 yi4 tian1 neng2 "
               "zhang3 yi4 mi3 zhe4 tiao2 lu4 chang2 yi4 gong1 li3";
        QTest::newRow("一 counting sizes; 投中")
            << "有大一号的吗，小一号的，一号楼，他投中了"
            << "you3 da4 yi2 hao4 de5 ma5 xiao3 yi2 hao4 de5 yi1 hao4 lou2 ta1 tou2 zhong4 le5";
        // In 一亿零一百万, 一 before 亿 is yi2, and the 一 after 零 counts 百 and is yi4. So a 一 after 零 does
        // not always keep yi1.
        QTest::newRow("一 the digit going on a number, in sums and scores, as a day; not after 零 or to compare")
            << "公元前二二一年，二十一层，五减一等于四，一比一平，跟他一比，一月一日，一亿零一百万"
            << "gong1 yuan2 qian2 er4 er4 yi1 nian2 er4 shi2 yi1 ceng2 wu2 jian3 yi1 deng3 yu2 si4 yi1 bi3 yi1 ping2 "
               "gen1 ta1 yi4 bi3 yi1 yue4 yi1 ri4 yi2 yi4 ling2 yi4 bai3 wan4";
        // Latin letters are said as letters. The digits of a code after them are read one by one,
        // with 1 as yao1.
        QTest::newRow("地 of land after a measure, not after a doubled one; 为 after a number's name")
            << "这块地的面积，树叶一片片地落下来，列车编号为G1234"
            << "zhe4 kuai4 di4 de5 mian4 ji1 shu4 ye4 yi2 pian4 pian4 de5 luo4 xia4 lai2 lie4 che1 bian1 hao4 wei2 G "
               "yao1 er4 san1 si4";
        QTest::newRow("为 is after the noun a subject ends in, for before a deed")
            << "本次会议的主要议题为安全生产，活动的主办方为市文化局，项目负责人为张工程师，这座桥的设计者为一位年轻的工程师，"
               "公司的员工为灾区捐款，医院的医生为病人看病，妈妈为我准备了早餐，蔡伦改进了造纸术，为人类作出了贡献"
            << "ben3 ci4 hui4 yi4 de5 zhu3 yao4 yi4 ti2 wei2 an1 quan2 sheng1 chan3 huo2 dong4 de5 zhu3 ban4 fang1 wei2 "
               "shi4 wen2 hua4 ju2 xiang4 mu4 fu4 ze2 ren2 wei2 zhang1 gong1 cheng2 shi1 zhe4 zuo4 qiao2 de5 she4 ji4 zhe3 "
               "wei2 yi2 wei4 nian2 qing1 de5 gong1 cheng2 shi1 gong1 si1 de5 yuan2 gong1 wei4 zai1 qu1 juan1 kuan3 yi1 "
               "yuan4 de5 yi1 sheng1 wei4 bing4 ren2 kan4 bing4 ma1 ma5 wei4 wo2 zhun3 bei4 le5 zao3 can1 cai4 lun2 gai3 "
               "jin4 le5 zao4 zhi3 shu4 wei4 ren2 lei4 zuo4 chu1 le5 gong4 xian4";
        QTest::newRow("系 tying after what is tied; 切, 撕得, 地 after an idiom")
            << "他把领带系得整整齐齐，你把安全带系上，切起来更快，他把信撕得粉碎，他一声不吭地走了，关系得到了改善"
            << "ta1 ba2 ling3 dai4 ji4 de5 zheng2 zheng3 qi2 qi2 ni2 ba3 an1 quan2 dai4 ji4 shang4 qie1 qi3 lai2 geng4 "
               "kuai4 ta1 ba3 xin4 si1 de5 fen3 sui4 ta1 yi4 sheng1 bu4 keng1 de5 zou3 le5 guan1 xi4 de2 dao4 le5 "
               "gai3 shan4";
        QTest::newRow("为 after a passive verb and an adverb, not before whom it is for")
            << "他被贬为庶人，这些房子均为木结构，我们都为他高兴"
            << "ta1 bei4 bian3 wei2 shu4 ren2 zhe4 xie1 fang2 zi5 jun1 wei2 mu4 jie2 gou4 wo3 men5 dou1 wei4 ta1 gao1 xing4";
        QTest::newRow("行 of will it do") << "不去哪行啊" << "bu2 qu4 na3 xing2 a5";
        QTest::newRow("得 must, after 觉得") << "我觉得得早点走" << "wo3 jue2 de5 dei3 zao2 dian2 zou3";
        QTest::newRow("落下 left behind") << "功课不能落下" << "gong1 ke4 bu4 neng2 la4 xia4";
        QTest::newRow("空 of spare time") << "忙得连吃饭的空都没有" << "mang2 de5 lian2 chi1 fan4 de5 kong4 dou1 mei2 you3";
        QTest::newRow("撒 letting go, 撒 scattering") << "孩子们撒欢，厨师撒盐" << "hai2 zi5 men5 sa1 huan1 chu2 shi1 sa3 yan2";
        QTest::newRow("长长见识") << "出去长长见识" << "chu1 qu4 zhang3 zhang5 jian4 shi5";
        QTest::newRow("挑 poking") << "用竹竿挑开帘子" << "yong4 zhu2 gan1 tiao3 kai1 lian2 zi5";
        QTest::newRow("着 before 想, 着想") << "他挣扎着想站起来，总为别人着想" << "ta1 zheng1 zha2 zhe5 xiang3 zhan4 qi3 lai2 zong3 wei4 bie2 ren2 zhuo2 xiang3";
        QTest::newRow("过 of spending time") << "日子过得很好，春节怎么过" << "ri4 zi5 guo4 de5 hen2 hao3 chun1 jie2 zen3 me5 guo4";
        QTest::newRow("划 scratching, 划 marking off") << "手上划了一道，这片地划入了园区" << "shou3 shang4 hua2 le5 yi2 dao4 zhe4 pian4 di4 hua4 ru4 le5 yuan2 qu1";
        QTest::newRow("炸 frying, 炸 bursting") << "鸡块炸至金黄，气球炸了" << "ji1 kuai4 zha2 zhi4 jin1 huang2 qi4 qiu2 zha4 le5";
        QTest::newRow("挨 suffering, 挨 next to") << "他挨了一顿骂，就挨着门坐下" << "ta1 ai2 le5 yi2 dun4 ma4 jiu4 ai1 zhe5 men2 zuo4 xia4";
        QTest::newRow("粘 sticking, 粘 sticky") << "年糕很粘，粘在牙上" << "nian2 gao1 hen3 nian2 zhan1 zai4 ya2 shang4";
        QTest::newRow("供 providing, 供 offerings") << "大厅可供游客休息，桌上供着水果" << "da4 ting1 ke3 gong1 you2 ke4 xiu1 xi5 zhuo1 shang4 gong4 zhe5 shui2 guo3";
        QTest::newRow("钻, 载 and 率 alone") << "猫钻进箱子，车上载着他，他率队出发" << "mao1 zuan1 jin4 xiang1 zi5 che1 shang4 zai4 zhe5 ta1 ta1 shuai4 dui4 chu1 fa1";
        QTest::newRow("切 and 撒 in the kitchen") << "把葱切碎，出锅前撒点盐" << "ba3 cong1 qie1 sui4 chu1 guo1 qian2 sa2 dian3 yan2";
        QTest::newRow("择 picking over vegetables") << "妈妈在择菜" << "ma1 ma5 zai4 zhai2 cai4";
        QTest::newRow("干 after a cooking verb") << "把汤汁熬干" << "ba3 tang1 zhi1 ao2 gan1";
        QTest::newRow("得 before 是") << "鱼得是活的" << "yu2 dei3 shi4 huo2 de5";
        // In A了A the copy keeps its own tone (xiang3 le5 xiang3), unlike the neutral copy of a
        // verb doubled directly.
        QTest::newRow("A了A keeps its copy's tone") << "他想了想" << "ta1 xiang3 le5 xiang3";
        QTest::newRow("过多 after a verb") << "不必过多解释" << "bu2 bi4 guo4 duo1 jie3 shi4";
        QTest::newRow("地 after 之") << "兵家必争之地" << "bing1 jia1 bi4 zheng1 zhi1 di4";
        QTest::newRow("为 after 扳平") << "比分被扳平为2:2" << "bi3 fen1 bei4 ban1 ping2 wei2 er4 bi3 er4";
        QTest::newRow("doubled verb") << "看看" << "kan4 kan5";
        // 洗洗 goes from xi3 xi5 to xi2 xi5, like 扫扫 above. 写写字 shows the same across the lexicon's
        // word cut.
        QTest::newRow("doubled third-tone verb") << "洗洗手" << "xi2 xi5 shou3";
        QTest::newRow("doubled across the word cut") << "写写字" << "xie2 xie5 zi4";
        QTest::newRow("doubled, then a third tone") << "你管管他" << "ni3 guan2 guan5 ta1";
        // Doubled kinship nouns are neutral too, but 姐 keeps jie3 before its copy; the first
        // syllable rises only in the doubled verbs above.
        QTest::newRow("kinship is no verb") << "姐姐走了" << "jie3 jie5 zou3 le5";
        QTest::newRow("A一A") << "想一想" << "xiang3 yi5 xiang3";
        QTest::newRow("A不A") << "你去不去" << "ni3 qu4 bu5 qu4";
        // Tone sandhi.
        QTest::newRow("third tones") << "你好" << "ni2 hao3";
        // Three third tones in one word are said second, second, third.
        QTest::newRow("three third tones") << "展览馆" << "zhan2 lan2 guan3";
        QTest::newRow("across words") << "我很好" << "wo3 hen2 hao3";
        // 一 is yi2 before a fourth tone and yi4 before the others. It keeps yi1 as an ordinal, at
        // a word's end, after 十, and as a digit.
        QTest::newRow("一 before fourth") << "一个" << "yi2 ge4";
        QTest::newRow("一 before first") << "一天" << "yi4 tian1";
        QTest::newRow("一 ordinal") << "第一" << "di4 yi1";
        QTest::newRow("一 at the end") << "统一" << "tong3 yi1";
        QTest::newRow("一 in a number") << "十一" << "shi2 yi1";
        QTest::newRow("一 heading a number") << "100" << "yi4 bai3";
        // Year digits are said one by one and take third-tone sandhi among themselves: jiu3 jiu3
        // is said jiu2 jiu3.
        QTest::newRow("一 as a digit") << "1998年" << "yi1 jiu2 jiu3 ba1 nian2";
        // A 1 after a sign or after 减 is the digit, yi1. A 1 before a measure counts and takes
        // sandhi (yi2 ge4, yi4 gong1 li3).
        QTest::newRow("a digit 1 that counts nothing") << "-1和+1不相等，减1就行" << "fu4 yi1 he2 zheng4 yi1 bu4 xiang1 deng3 jian3 yi1 jiu4 xing2";
        QTest::newRow("a digit 1 that counts") << "1个人走了1公里" << "yi2 ge4 ren2 zou3 le5 yi4 gong1 li3";
        // 不 is bu2 before a fourth tone and bu4 before the third tone here.
        QTest::newRow("不 before fourth") << "不是" << "bu2 shi4";
        QTest::newRow("不 before third") << "不好" << "bu4 hao3";
        QTest::newRow("不 alone") << "我不去" << "wo3 bu2 qu4";
        // Numbers said in context.
        QTest::newRow("两个") << "2个苹果" << "liang3 ge4 ping2 guo3";
        QTest::newRow("percentage") << "增长了95%" << "zeng1 zhang3 le5 bai3 fen1 zhi1 jiu3 shi2 wu3";
        QTest::newRow("decimal") << "3.14" << "san1 dian3 yi1 si4";
        // 15:30 is 十五点三十分, with its 五 said wu2 before the third tone of 点.
        QTest::newRow("time") << "15:30" << "shi2 wu2 dian3 san1 shi2 fen1";
        // Latin words are kept, to be said in English.
        QTest::newRow("latin in chinese") << "我用Linux写程序" << "wo3 yong4 Linux xie3 cheng2 xu4";
        QTest::newRow("letters said as letters, digits in Chinese") << "坐K21次列车" << "zuo4 K er4 shi2 yi1 ci4 lie4 che1";
        // The pauses between the groups of a phone number add no syllable, and every 1 in it is
        // yao1.
        QTest::newRow("phone number in groups") << "拨打138-0000-1234" << "bo1 da3 yao1 san1 ba1 ling2 ling2 ling2 ling2 yao1 er4 san1 si4";
        QTest::newRow("punctuation is no syllable") << "好，走。" << "hao3 zou3";
        // An empty text and a text of symbols alone both give the empty string.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only symbols") << "……！？" << "";
    }
    void readingsOfWords()
    {
        QFETCH(QString, text);
        QFETCH(QString, said);
        // A row fails on any syllable, tone or space, and QCOMPARE prints both lines.
        QCOMPARE(readAloud(text), said);
    }

    // Traditional text is read exactly as its simplified form: converted by phrase
    // (乾淨 干净, 瞭解 了解, 頭髮 头发), 著 as the particle where it stands alone.
    void traditionalReadsAsSimplified_data()
    {
        QTest::addColumn<QString>("traditional");
        QTest::addColumn<QString>("simplified");
        QTest::newRow("数一数") << "他數一數錢，發現還差一點。" << "他数一数钱，发现还差一点。";
        QTest::newRow("头发 干净 着") << "她的頭髮很乾淨，看著很舒服。" << "她的头发很干净，看着很舒服。";
        QTest::newRow("了解") << "我們瞭解了這個問題的重要性。" << "我们了解了这个问题的重要性。";
        QTest::newRow("银行 音乐") << "銀行後面有一家音樂學校。" << "银行后面有一家音乐学校。";
        QTest::newRow("睡着 轻轻地") << "孩子睡著了，媽媽輕輕地關上門。" << "孩子睡着了，妈妈轻轻地关上门。";
        QTest::newRow("著名 觉得") << "他覺得這個著名的作家寫得很好。" << "他觉得这个著名的作家写得很好。";
        QTest::newRow("里面") << "請把東西放在桌子裡面。" << "请把东西放在桌子里面。";
        QTest::newRow("为了") << "為了明天的會議，他準備了很久。" << "为了明天的会议，他准备了很久。";
        QTest::newRow("只 长得") << "這隻貓長得很可愛。" << "这只猫长得很可爱。";
        QTest::newRow("等着") << "我在門口等著你。" << "我在门口等着你。";
        QTest::newRow("拿着书, not 著书") << "他拿著書走了。" << "他拿着书走了。";
        QTest::newRow("听着") << "他聽著音樂。" << "他听着音乐。";
        QTest::newRow("著作 stays") << "他的著作很有名。" << "他的著作很有名。";
        QTest::newRow("数一数") << "請大家數一數。" << "请大家数一数。";
        QTest::newRow("还清") << "錢已經還清了。" << "钱已经还清了。";
    }
    void traditionalReadsAsSimplified()
    {
        QFETCH(QString, traditional);
        QFETCH(QString, simplified);
        // Readings are compared, not texts. A conversion that writes a different character with
        // the same reading passes; one that turns the particle 著 of 拿著書 into 著 of writing fails.
        QCOMPARE(readAloud(traditional), readAloud(simplified));
    }

    // The hand-checked reading sets: the front end may get at most 1% of their
    // syllables wrong (edit distance, tones included).
    void readingSetsAreReadAsChecked_data()
    {
        // Each set is a file in the source tree with one sentence per line: the text, a tab, and
        // its syllables separated by spaces. Lines starting with # are notes.
        QTest::addColumn<QString>("path");
        QTest::newRow("first set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set.tsv");
        QTest::newRow("second set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-2.tsv");
        QTest::newRow("third set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-3.tsv");
        QTest::newRow("fourth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-4.tsv");
        QTest::newRow("fifth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-5.tsv");
        QTest::newRow("sixth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-6.tsv");
        QTest::newRow("seventh set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-7.tsv");
        QTest::newRow("eighth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-8.tsv");
        QTest::newRow("ninth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-9.tsv");
        QTest::newRow("tenth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-10.tsv");
        QTest::newRow("eleventh set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-11.tsv");
        QTest::newRow("twelfth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-12.tsv");
        QTest::newRow("thirteenth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-13.tsv");
        QTest::newRow("fourteenth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-14.tsv");
        QTest::newRow("fifteenth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-15.tsv");
        QTest::newRow("sixteenth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-16.tsv");
        QTest::newRow("seventeenth set") << QStringLiteral(VOCARIM_SOURCE_DIR "/tests/mandarin/reading-set-17.tsv");
    }
    void readingSetsAreReadAsChecked()
    {
        QFETCH(QString, path);
        QFile file(path);
        // Opened in text mode, so line ends reach the split as \n.
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        qsizetype errors = 0, syllables = 0, sentences = 0;
        QStringList wrong;
        // Empty lines are dropped by the split and never counted as sentences.
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(u'#'))
                continue;
            // The reference is everything after the first tab, cut at spaces; doubled spaces leave
            // no empty syllable.
            const QStringList reference = line.section(u'\t', 1).split(u' ', Qt::SkipEmptyParts);
            // The text before the first tab is read exactly as readingsOfWords reads its rows, so
            // the two lists line up syllable for syllable.
            const QStringList read = readAloud(line.section(u'\t', 0, 0)).split(u' ', Qt::SkipEmptyParts);
            // wordErrors counts edits between the syllable lists, so a wrong tone and a missing
            // syllable each cost one.
            const qsizetype differ = wordErrors(reference, read);
            // Only sentences with some error are listed, each with what was read, to make up the
            // failure message.
            if (differ)
                wrong << line.section(u'\t', 0, 0) + QStringLiteral(": ") + read.join(u' ');
            errors += differ;
            // The error rate is per syllable of the reference, not per syllable of what was read.
            syllables += reference.size();
            ++sentences;
        }
        // A set must hold at least 80 sentences, so a file that is cut short or emptied fails here
        // instead of passing with no errors.
        QVERIFY(sentences >= 80);
        // At most 1%, kept in integers: 2000 reference syllables allow 20 errors (2000 ≤ 2000),
        // but 1999 allow only 19, since 20 errors gives 2000 > 1999.
        QVERIFY2(errors * 100 <= syllables, qPrintable(QStringLiteral("%1 of %2 syllables wrong:\n").arg(errors).arg(syllables) + wrong.join(u'\n')));
    }

    // The reading rules' table is read whole: a fault in it would silently drop a rule.
    // A character read by the table in every context has a default row; a surname's
    // rows alone do not make one.
    void readingRulesTableIsRead()
    {
        // With no argument, the installed table is checked, and it must give no error at all.
        QCOMPARE(speech::readingRuleErrors(), QStringList());
        // A fault in a row is told with its line, and the rows around it are still read.
        const QStringList errors = speech::readingRuleErrors(QStringLiteral(
            "# a table with a fault on each of lines 3 to 9\n"
            "@verbs = 看 说\n"
            "得 de2 when next^(了) & !first &\n"
            "得 dei3 when nxt^(是)\n"
            "得 de2 when prev(@nouns)\n"
            "得 de2 when (first | last\n"
            "得 de9\n"
            "地方 fang1\n"
            "得 de2 when before(了)\n"
            "得 de5 when prev(@verbs)\n"
            "  | next^(着)\n"
            "得 de5\n"));
        QSet<int> lines;
        for (const QString &error : errors)
            lines.insert(error.section(u':', 0, 0).section(u' ', 1).toInt());
        // A set comparison: two errors on the same row count once, but any row missing or added
        // fails.
        QVERIFY2(lines == QSet<int>({3, 4, 5, 6, 7, 8, 9}), qPrintable(errors.join(u'\n')));
        // Asked of the installed table, not the one just parsed. By the note above, 得 has a
        // default row there, and neither 曾 nor 媛 has one.
        QVERIFY(speech::hasReadingRule(u'得'));
        QVERIFY(!speech::hasReadingRule(u'曾'));
        QVERIFY(!speech::hasReadingRule(u'媛'));
    }

    // Learned readings correct the lexicon and the rules where their context holds, the
    // last that holds winning; a longer word only where that very word was learned; a
    // character the rules read in every context only in particular contexts; numbers
    // never. The installed ones were learned at build time.
    void learnedReadingsCorrectWhereTheirContextHolds()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("polyphones.tsv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Six rules, one note and a line with no tabs. ruleCount counts only the rules, so neither
        // of the other two lines becomes a rule.
        file.write("# character, context, reading\n"
                   "媛\talone\tyuan2\n"
                   "媛\t-1=张\tyuan4\n"
                   "行\tw=银行@1\txing2\n"
                   "得\talone\tde2\n"
                   "得\tnw=走\tde2\n"
                   "一\talone\tyao1\n"
                   "broken line\n");
        file.close();
        const speech::PolyphoneModel model(file.fileName());
        QCOMPARE(model.ruleCount(), 6);
        // A reader on the shared lexicon with the six-rule model just loaded, in place of the
        // shared reader used elsewhere.
        const MandarinReader reader(MandarinLexicon::shared(), &model);
        // 李媛 matches only the alone rule, giving yuan2. 张媛 matches both 媛 rules, and the later
        // one, -1=张, wins with yuan4. 行 is xing2 in 银行 by w=银行@1, but not in the word 行长.
        const QList<QPair<QString, QString>> cases{
            {QStringLiteral("李媛犯了罪"), QStringLiteral("li3 yuan2 fan4 le5 zui4")},
            {QStringLiteral("张媛犯了罪"), QStringLiteral("zhang1 yuan4 fan4 le5 zui4")},
            {QStringLiteral("他在银行上班"), QStringLiteral("ta1 zai4 yin2 xing2 shang4 ban1")},
            {QStringLiteral("行长"), QStringLiteral("hang2 zhang3")},
            {QStringLiteral("你得去"), QStringLiteral("ni2 dei3 qu4")},
            {QStringLiteral("你得走"), QStringLiteral("ni3 de2 zou3")},
            {QStringLiteral("第1名"), QStringLiteral("di4 yi1 ming2")},
        };
        // 得 has a default row in the rules, so alone leaves 你得去 at dei3 (with 你 said ni2 before
        // it), while nw=走 gives de2 in 你得走. 一 alone as yao1 leaves the digit of 第1名 at yi1.
        for (const auto &[text, said] : cases)
            QCOMPARE(MandarinReader::spoken(reader.read(text)), said);
        // The installed model, learned at build time, must hold over a hundred rules, so a build
        // that learned none fails here.
        QVERIFY(speech::PolyphoneModel::shared().ruleCount() > 100);
    }

    void pausesAtPunctuation()
    {
        static const MandarinReader &reader = MandarinReader::shared();
        QStringList kinds;
        // Words and pauses come in one token list. A pause's text is an ASCII mark: ， gives ",",
        // while 。 and ! both give ".". The Latin word Hi stays a token of its own.
        for (const MandarinReader::Token &token : reader.read(QStringLiteral("你好，世界。Hi!")))
            kinds << (token.kind == MandarinReader::Token::Pause ? QStringLiteral("[%1]").arg(token.text) : token.text);
        QCOMPARE(kinds.join(u' '), QStringLiteral("ni2 hao3 [,] shi4 jie4 [.] Hi [.]"));
    }

    // The lexicon is mapped from a file: one that is cut short or is not a lexicon
    // leaves the front end empty instead of reading beyond it.
    void damagedLexiconIsRefused()
    {
        // The file the shared lexicon is loaded from, read whole so its bytes can be cut.
        QFile original(MandarinLexicon::defaultPath());
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        QTemporaryDir dir;
        // Four ways the file can be wrong: its first half, its first 36 bytes, 4096 bytes of
        // filler, and nothing at all.
        const QList<QPair<const char *, QByteArray>> damaged{
            {"cut short", bytes.left(bytes.size() / 2)},
            {"header only", bytes.left(36)},
            {"other file", QByteArray(4096, 'x')},
            {"empty", QByteArray()},
        };
        for (const auto &[name, content] : damaged) {
            // Each case gets its own file in the temporary directory, which is removed at the end
            // of the slot.
            const QString path = dir.filePath(QString::fromUtf8(name));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
            const MandarinLexicon lexicon(path);
            // The lexicon must refuse each file and stay empty. The case's name is the failure
            // message.
            QVERIFY2(lexicon.isEmpty(), name);
            MandarinLexicon::Word word;
            QVERIFY(!lexicon.find(u"银行", &word));
            // A reader built on the refused lexicon rather than on the shared one.
            const MandarinReader reader(lexicon);
            // Without a lexicon the characters go to espeak-ng's pinyin voice as they are.
            QCOMPARE(MandarinReader::spoken(reader.read(u"银行")), QStringLiteral("银 行"));
        }
    }

    // What espeak-ng's Mandarin voice says for a Chinese text is what the front end
    // reads: the same samples as its pinyin voice saying a hand-checked reading.
    void espeakMandarinVoiceSaysTheReading()
    {
        speech::ETextToSpeech engine;
        engine.Create();
        // After Create() the engine must be ready and its current voice a Chinese one, or the slot
        // fails before any synthesis.
        QVERIFY(engine.IsReady());
        const QString voice = engine.currentVoice();
        QVERIFY2(voice.contains(QLatin1String("Chinese")), qPrintable(voice));

        auto &espeak = speech::EspeakSynthesizer::instance();
        QString voiceId;
        // The loop keeps the last voice whose language is cmn, so when several are listed the last
        // one is used.
        for (const speech::VoiceInfo &info : espeak.voices())
            if (info.language == u"cmn")
                voiceId = info.id;
        QVERIFY(!voiceId.isEmpty());
        QStringList said;
        // Goes through EspeakSynthesizer, whose phonemes land in said. This is the path that must
        // match the front end's reading.
        QVERIFY(espeak.synthesize(voiceId, 0, QStringLiteral("今天天气很好，我们去银行。"),
                                  [](const int16_t *, std::size_t) { return true; }, &said));
        // The same sentence as hand-checked numbered pinyin, with sandhi already applied (hen2
        // hao3) and ASCII punctuation.
        const QStringList expected =
            phonemesOf(kPinyinVoice, QStringLiteral("jin1 tian1 tian1 qi4 hen2 hao3, wo3 men5 qu4 yin2 hang2."));
        // More than 20 phonemes are required, so two empty lists cannot pass as equal.
        QVERIFY(expected.size() > 20);
        QCOMPARE(said, expected);
        // espeak-ng's own reading of the characters is another one (yin2 xing2).
        QVERIFY(phonemesOf(kPinyinVoice, QStringLiteral("今天天气很好，我们去银行。")) != expected);

        // A Latin word inside is said by the English voice, between the pinyin.
        const QList<speech::EspeakSynthesizer::Part> parts = espeak.parts(voiceId, QStringLiteral("我用Linux写程序。"));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0].text, QStringLiteral("wo3 yong4"));
        QCOMPARE(parts[1].voice, QStringLiteral("English (America)"));
        QCOMPARE(parts[1].text, QStringLiteral("Linux"));
        QCOMPARE(parts[2].text, QStringLiteral("xie3 cheng2 xu4."));
        // The "latin as Pinyin" voice reads it all itself, Latin letters as pinyin.
        const QList<speech::EspeakSynthesizer::Part> pinyin = espeak.parts(kPinyinVoice, QStringLiteral("ni3 hao3 世界"));
        QCOMPARE(pinyin.size(), 1);
        QCOMPARE(pinyin[0].text, QStringLiteral("ni3 hao3 shi4 jie4"));
    }

    // vocarim-pinyin prints what the voice says, a line for a line.
    void pinyinTool()
    {
        // The empty input line comes back empty. Full-width punctuation adds nothing, and 3.5元 is
        // read as money: san1 yuan2 wu3 jiao3, with wu3 said wu2 before jiao3.
        QCOMPARE(pinyinToolOutput({}, "今天天气很好。\n\n我用Linux写程序，一共3.5元\n银行的行长说不行\n"),
                 QStringLiteral("jin1 tian1 tian1 qi4 hen2 hao3\n\n"
                                "wo3 yong4 Linux xie3 cheng2 xu4 yi2 gong4 san1 yuan2 wu2 jiao3\n"
                                "yin2 hang2 de5 hang2 zhang3 shuo1 bu4 xing2\n"));

        // With --words, each word with the text it was read from: how the text was cut.
        // A character that the conversion to simplified makes two code units long (顗
        // 𫖮) leaves the words after it where they were written.
        QCOMPARE(pinyinToolOutput({QStringLiteral("--words")}, "银行的行长花了3.5元\n讨要仆射孟顗拨款\n"),
                 QStringLiteral("银行/yin2+hang2 的/de5 行长/hang2+zhang3 花/hua1 了/le5 3.5元/san1+yuan2+wu2+jiao3\n"
                                "讨要/tao3+yao4 仆/pu2 射/she4 孟/meng4 顗/𫖮 拨款/bo1+kuan3\n"));

        // With --marked, how one marked character was read: said, settled, its word and
        // its place there (and its contexts), also in a word read from a longer stretch.
        const QString marked = pinyinToolOutput({QStringLiteral("--marked")}, "你▁好▁吗\n到1977年▁底▁，有\n没有标记\n");
        // Null only when the tool failed to run; the check is made here because that would
        // otherwise show up merely as an empty row list.
        QVERIFY(!marked.isNull());
        QStringList rows;
        for (const QString &line : marked.split(u'\n', Qt::SkipEmptyParts))
            rows << line.section(u'\t', 0, 3);
        // A line with no mark still gives a row, with - in all four fields. 底 is found in the word
        // 年底, though the text read around it was longer.
        QCOMPARE(rows, QStringList({QStringLiteral("hao3\thao3\t你好\t1"), QStringLiteral("di3\tdi3\t年底\t1"),
                                    QStringLiteral("-\t-\t-\t-")}));
    }
};

// Runs the slots under a QCoreApplication with no widgets, unlike the dictation test, whose
// training wizard needs them.
QTEST_GUILESS_MAIN(MandarinReadingTest)
#include "tst_mandarin_reading.moc"
