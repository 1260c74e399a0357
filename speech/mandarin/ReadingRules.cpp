#include "speech/mandarin/MandarinNormalizer.h"
#include "speech/mandarin/MandarinReader.h"
#include "speech/mandarin/PolyphoneModel.h"

#include <QHash>
#include <QSet>

#include <functional>

namespace speech {

namespace {

int toneOf(const QString &syllable)
{
    return syllable.isEmpty() ? 0 : syllable.back().digitValue();
}

void setTone(QString &syllable, int tone)
{
    if (!syllable.isEmpty() && syllable.back().isDigit())
        syllable.back() = QChar(u'0' + tone);
}

bool startsWithAny(const QString &text, const QStringList &starts)
{
    for (const QString &start : starts)
        if (text.startsWith(start))
            return true;
    return false;
}

// The words of a literal, split once per thread rather than at every rule that asks.
QStringList list(const char16_t *words)
{
    thread_local QHash<const char16_t *, QStringList> split;
    auto found = split.constFind(words);
    if (found == split.constEnd())
        found = split.insert(words, QString::fromUtf16(words).split(u' ', Qt::SkipEmptyParts));
    return *found;
}

// What one gains by growing (长见识, 长本事): 长 before them is zhang3.
constexpr const char16_t *kGains = u"见识 知识 本事 本领 经验 记性 教训 能耐";

// Characters that count or spell numbers.
bool isNumeral(QChar c)
{
    return QStringView(u"零一二三四五六七八九十百千万亿两几半").contains(c);
}

// The context of a single-character word: the words before and after it in its
// sentence (empty at either end), and the sentence itself for what lies further.
struct Context {
    const QString &previous;
    const QString &next;
    const QList<ReadingWord> &sentence;
    int at; // the word's place in the sentence
    bool previousEndsInNumeral() const { return !previous.isEmpty() && (isNumeral(previous.back()) || previous == u"第"); }
    bool nextStarts(const QStringList &starts) const { return startsWithAny(next, starts); }
    // The word after the next one (empty at the end).
    QString afterNext() const { return at + 2 < sentence.size() ? sentence[at + 2].text : QString(); }
    bool previousIs(const QStringList &words) const { return words.contains(previous); }
    bool previousEnds(const QStringList &ends) const
    {
        for (const QString &end : ends)
            if (previous.endsWith(end))
                return true;
        return false;
    }
    // One of the `count` words after this one starts with one of `starts`.
    bool followedWithin(int count, const QStringList &starts) const
    {
        for (int w = at + 1; w <= at + count && w < sentence.size(); ++w)
            if (startsWithAny(sentence[w].text, starts))
                return true;
        return false;
    }
    // Whether the word is used as a verb: not counted or pointed at (一种, 这扇), and
    // either after a word that goes before verbs (已种, 要背, 没钉) or before what
    // follows a verb (背着, 种了, 钉在, 背伤, 背几十斤). Characters whose verb and noun
    // readings differ (背 bei1/bei4, 种 zhong4/zhong3, 铺 pu1/pu4) share it.
    bool verbUse() const
    {
        static const QStringList beforeVerbs = list(u"已 已经 要 会 能 可以 没 没有 不 别 都 也 就 才 刚 刚刚 再 又 先 还 正 正在 得 去 来 帮 想 敢 肯 该 应该 常 常常 总 总是 一起 亲自 赶紧 连忙 急忙 马上 立刻 便 却 曾 曾经 将 快 被 让 叫");
        static const QStringList afterVerbs = list(u"着 了 过 起 进 出 回 到 走 伤 完 好 满 住 开 掉 成 在");
        if (previousEndsInNumeral() || previousIs(list(u"这 那 哪 每 各 某 几 单 双")))
            return false;
        // A count of what is handled: 种三棵树, 背两袋米 (but not 背|一坐就是一天).
        qsizetype digits = 0;
        while (digits < next.size() && isNumeral(next[digits]))
            ++digits;
        const QString counting = digits < next.size() ? next.mid(digits) : afterNext();
        const bool counted = digits > 0 && MandarinNormalizer::countsThings(counting);
        return previousIs(beforeVerbs) || (!next.isEmpty() && nextStarts(afterVerbs)) || counted;
    }
    // One of the `count` words before this one is one of `words`.
    bool precededWithin(int count, const QStringList &words) const
    {
        for (int w = at - 1; w >= at - count && w >= 0; --w)
            if (words.contains(sentence[w].text))
                return true;
        return false;
    }
    // 着想 "thinking of someone" names whom it is for (为他着想); without it, 着|想
    // is the particle before a verb (挣扎着想坐起来).
    bool forSomeone() const { return precededWithin(4, list(u"为 替")); }
};

using Rule = std::function<QString(const Context &)>;

// The reading of a frequent character with several readings when it is a word of its
// own; the lexicon settles it wherever it is part of a longer word.
const QHash<QChar, Rule> &polyphoneRules()
{
    static const QStringList subjects = list(u"我 你 他 她 它 咱 您 谁 我们 你们 他们 她们 咱们 大家 人家 就 还 都 也 总 可 又 真 必须 一定 非 最好 只好 而且 并且 觉得 总得");
    static const QStringList demonstratives = list(u"这 那 哪 每 几 某 各 多少 一 两 半 单");
    static const QHash<QChar, Rule> rules{
        {u'得', [](const Context &c) {
             if (c.nextStarts(list(u"了")) && !c.previous.isEmpty())
                 return QStringLiteral("de2"); // 得了 obtained (得了98分, 得了感冒)
             if (c.previousIs(subjects) || (c.nextStarts(list(u"是")) && !c.previous.isEmpty()))
                 return QStringLiteral("dei3"); // 你得去, 得是新鲜的
             if (c.nextStarts(list(u"到 出 分 奖 知 益 失 以 意 罪 逞 手")))
                 return QStringLiteral("de2");
             return QStringLiteral("de5");
         }},
        {u'地', [](const Context &c) {
             if (c.at >= 2 && c.previous.size() == 1 && c.sentence[c.at - 2].text.endsWith(c.previous))
                 return QStringLiteral("de5"); // after a doubled word: 低低地说
             if (c.previous.isEmpty() || c.previousEndsInNumeral()
                 || c.previousIs(list(u"之 在 到 满 这 那 每 各 此 本 该 外 当 土 大 天 草 场 原 高 低 平 田 耕 种 落 倒 扫 拖 占 工 山 林 湿 圣 内 异 全 空 坐 跪 躺 遍 着 把 块 片"))
                 || c.nextStarts(list(u"上 下 里 面 方 区 点 球 图 铁 址 板 带 震 位 质 形 势 产 主 理 毯 道 面 扫 种 滑")))
                 return QStringLiteral("di4");
             return QStringLiteral("de5");
         }},
        {u'还', [](const Context &c) {
             // 还 "give back" before what is given back, or ending its clause (按时还).
             if (c.nextStarts(list(u"钱 款 债 贷 书 给 清 本 账 礼 愿 击 手 原 乡 俗 回 我 你 他 她 它 房 车 借"))
                 || (c.next.isEmpty() && !c.previous.isEmpty()))
                 return QStringLiteral("huan2");
             return QStringLiteral("hai2");
         }},
        {u'为', [](const Context &c) {
             if (c.precededWithin(3, list(u"喊 叫 称 称呼 视 尊 奉 封 拜 认 选 立 推 评 任命 看作 当作 改")))
                 return QStringLiteral("wei2"); // 称他为老师: naming as
             if (c.previousIs(list(u"成 作 认 称 以 视 选 变 化 改 定 分 转 评 被 更 极 最 较 尤 颇 甚 广 大 身 所 译 划 列 封 奉 拜 推 当 沦 传 立 任 誉 结 合 并 合二 扳平 战平 打平 追平 持平 拉平")) 
                 || c.nextStarts(list(u"止 主 首 难 期 准 例 伍 伴 生 人师 数"))
                 || c.previousEnds(list(u"间 期 量 率 价 额 数 长 度 温 重 高 宽 深 积 程 限 值 码 址 格 约 资 计 费 龄 速 距 离 积 径 级")))
                 return QStringLiteral("wei2"); // 时间为两小时: 为 as "is"
             return QStringLiteral("wei4");
         }},
        {u'长', [](const Context &c) {
             if (c.nextStarts(list(u"得 大 出 成 满 高 胖 个 辈 者 官 肉 膘 进 了 芽 草 毛 牙 角"))
                 || (c.next == u"不" && startsWithAny(c.afterNext(), list(u"高 大 胖 好 全 出")))
                 || c.nextStarts(list(kGains)) || (c.next == u"长" && startsWithAny(c.afterNext(), list(kGains))))
                 return QStringLiteral("zhang3"); // 长不高: growing
             return QStringLiteral("chang2");
         }},
        {u'重', [](const Context &c) {
             if (c.nextStarts(list(u"写 做 来 读 建 装 启 试 播 申 选 修 组 排 演 返 逢 游 温 新 复 叠 合 提 开 设 置 填 考 审 拍 印 算 画 唱 说 讲 打 回 生 犯 现 看 拾 整 构 塑 铸 订 发 载 洗 刷 编 估 录 输 连 归 蹈 申")))
                 return QStringLiteral("chong2");
             return QStringLiteral("zhong4");
         }},
        {u'行', [](const Context &c) {
             if (c.previousIs(list(u"哪 不 也 还 就 才 可 都 准 真")) && (c.next.isEmpty() || c.nextStarts(list(u"啊 呀 吗 呢 啦 吧 了"))))
                 return QStringLiteral("xing2"); // 不补哪行啊: it will not do
             if (c.previousEndsInNumeral() || c.previousIs(list(u"这 那 哪 每 同 内 外 本 改 转 干 入 隔 换 各 上一 下一 前 后 上 下 第一 最后一 哪一")))
                 return c.nextStarts(list(u"人 走 动 进 驶")) ? QStringLiteral("xing2") : QStringLiteral("hang2");
             return QStringLiteral("xing2");
         }},
        {u'只', [](const Context &c) {
             if (c.previousEndsInNumeral() || c.previousIs(demonstratives))
                 return QStringLiteral("zhi1");
             return QStringLiteral("zhi3");
         }},
        {u'数', [](const Context &c) {
             // 数 "count", also the second of 数了数.
             if (c.nextStarts(list(u"一数 不 着 了 钱 到 过 出 得 数 星 羊 来 清 落 一下 完 错 对 一遍 一 你 我 他 她")) || c.previousIs(list(u"细 点 倒 历 屈 默 不可 重 了")))
                 return QStringLiteral("shu3");
             return QStringLiteral("shu4");
         }},
        {u'种', [](const Context &c) {
             if (c.previousEndsInNumeral() || c.previousIs(list(u"这 那 哪 各 某 每 多 此 该 同 何 本 另 别 物 品 人 兵 工 语 剧 良 杂 纯 火 绝 变 亚 菌 珍 稀 新 异 特 任何 这样 那样 哪样 各种 有")))
                 return QStringLiteral("zhong3");
             if (c.nextStarts(list(u"树 花 菜 地 田 草 粮 瓜 豆 米 庄稼 果 植 下 上 了 在 出 得 过 玉米 小麦 水稻 蔬菜 棉花 茶 葡萄 苹果 土豆 牛痘 疫苗")))
                 return QStringLiteral("zhong4");
             if (c.verbUse() || c.previousIs(list(u"在 开始 喜欢 爱 我 你 他 她 我们 他们 农民 多 少 用 地")))
                 return QStringLiteral("zhong4");
             return QStringLiteral("zhong3");
         }},
        {u'调', [](const Context &c) {
             if (c.nextStarts(list(u"查 动 研 度 换 任 派 职 离 入 出 集 运 配 遣 兵 拨 档 阅 取 往 走 去 来 回 包 子 头 门 号 令 岗"))
                 || c.previousIs(list(u"被 借 抽 外 对 上 下 协 空 强 征"))
                 || (c.nextStarts(list(u"到")) && c.previousIs(list(u"我 你 他 她 我们 你们 他们 她们 谁"))))
                 return QStringLiteral("diao4"); // 被调到上海, 把他调到北京: transferred
             return QStringLiteral("tiao2");
         }},
        {u'教', [](const Context &c) {
             if (c.nextStarts(list(u"育 学 师 授 室 堂 会 材 练 导 训 程 科 案 具 条 派 徒 主 士 皇 义 养 化 员 务 研 改 益 诲")))
                 return QStringLiteral("jiao4");
             return QStringLiteral("jiao1");
         }},
        {u'觉', [](const Context &c) {
             if (c.previousIs(list(u"睡 午 一 个 懒 好 大 小 一个 个好 晚")) || c.previousEndsInNumeral())
                 return QStringLiteral("jiao4");
             return QStringLiteral("jue2");
         }},
        {u'乐', [](const Context &c) {
             if (c.nextStarts(list(u"器 队 曲 团 谱 章 坛 理 师 手 府 迷 舞")) || c.previousIs(list(u"音 声 器 民 古 雅 礼 奏 配 爵 摇滚 流行 交响 管弦")))
                 return QStringLiteral("yue4");
             return QStringLiteral("le4");
         }},
        {u'好', [](const Context &c) {
             if (c.nextStarts(list(u"奇 客 胜 色 战 强 逸恶劳 高骛远 大喜功 为人师")) || c.previousIs(list(u"爱 喜 嗜 所 癖 偏 同 投其所")))
                 return QStringLiteral("hao4");
             return QStringLiteral("hao3");
         }},
        {u'中', [](const Context &c) {
             if (c.previousIs(list(u"打 击 射 命 选 看 相 考 猜 切 砸 抓 说 被")) || c.nextStarts(list(u"毒 奖 暑 风 弹 标 选 意 枪 邪 计"))
                 || (c.nextStarts(list(u"了")) && !c.previous.isEmpty()))
                 return QStringLiteral("zhong4"); // 彩票中了: hit
             return QStringLiteral("zhong1");
         }},
        {u'少', [](const Context &c) {
             if (c.nextStarts(list(u"年 女 爷 妇 将 校 尉 帅 东 林 先队 儿")))
                 return QStringLiteral("shao4");
             return QStringLiteral("shao3");
         }},
        {u'空', [](const Context &c) {
             if (c.previousIs(list(u"有 没 没有 抽 得 偷 闲 留 填 钻 补 腾 亏 有点")) || c.nextStarts(list(u"儿 白 地 隙 缺 闲 余 位 格 额 子 档"))
                 || (c.previousIs(list(u"的")) && c.nextStarts(list(u"都 也"))))
                 return QStringLiteral("kong4");
             return QStringLiteral("kong1");
         }},
        {u'看', [](const Context &c) {
             return c.nextStarts(list(u"守 护 管 门 家 孩子 小孩")) ? QStringLiteral("kan1") : QStringLiteral("kan4");
         }},
        {u'发', [](const Context &c) {
             if (c.previousIs(list(u"头 理 毛 白 黑 短 长 卷 烫 剪 染 假 削 落 束 金 银 秀 鬓 怒 须 华")) || c.nextStarts(list(u"型 廊 卡 夹 髻 胶 根 际 丝 蜡 梢 辫 簪 质 屋")))
                 return QStringLiteral("fa4");
             return QStringLiteral("fa1");
         }},
        {u'差', [](const Context &c) {
             if (c.previousIs(list(u"出 公 邮 当 交 开 派 钦 听 美")) || c.nextStarts(list(u"事 使 遣 役 人")))
                 return QStringLiteral("chai1");
             if (c.nextStarts(list(u"别 距 异 价 额 错 池 强人意")))
                 return QStringLiteral("cha1");
             return QStringLiteral("cha4");
         }},
        {u'相', [](const Context &c) {
             if (c.nextStarts(list(u"片 机 貌 声 册 框 馆 面")) || c.previousIs(list(u"照 拍 首 丞 宰 真 长 面 亮 变 色 福 手 出 洋 吃 睡 站 坐 扮 外 看 品")))
                 return QStringLiteral("xiang4");
             return QStringLiteral("xiang1");
         }},
        {u'当', [](const Context &c) {
             if (c.nextStarts(list(u"作 成 铺 真 做 票 掉 了")) || c.previousIs(list(u"上 恰 妥 适 稳 典 抵 相 停 得 正 勾 押 家 典")))
                 return QStringLiteral("dang4");
             return QStringLiteral("dang1");
         }},
        {u'假', [](const Context &c) {
             if (c.nextStarts(list(u"期 日 条 单")) || c.previousIs(list(u"放 请 休 度 暑 寒 年 病 事 婚 产 例 长 短 销 干 国庆 春节 五一 十一 带薪 无薪"))
                 || (c.previousEnds(list(u"天 周 星期 个月")) && startsWithAny(c.previous, list(u"一 两 二 三 四 五 六 七 八 九 十 几 半"))))
                 return QStringLiteral("jia4");
             return QStringLiteral("jia3");
         }},
        {u'量', [](const Context &c) {
             if (c.previousIs(list(u"数 质 重 容 流 含 产 销 雨 音 能 热 力 大 少 多 总 分 变 剂 药 饭 酒 运动 工作 测")) || c.previous.endsWith(u"的"))
                 return QStringLiteral("liang4");
             return QStringLiteral("liang2");
         }},
        {u'背', [](const Context &c) {
             if (c.verbUse() || c.nextStarts(list(u"上 负 孩 人 去 来 包 包袱 书包 柴 水")))
                 return QStringLiteral("bei1");
             return QStringLiteral("bei4");
         }},
        {u'处', [](const Context &c) {
             if (c.nextStarts(list(u"理 置 分 罚 境 于 事 世 决 方 女 死 刑 暑 在 得")))
                 return QStringLiteral("chu3");
             return QStringLiteral("chu4");
         }},
        {u'倒', [](const Context &c) {
             // Pouring (倒水, 倒一杯茶), backwards (倒着走, 倒车, 倒过来) and the adverb
             // (倒也, 反倒) against falling (倒下, 摔倒在地).
             if (c.nextStarts(list(u"着 水 茶 酒 奶 牛奶 咖啡 汤 饮料 油 垃圾 车 退 数 挂 立 影 叙 序 贴 也 是 不 还 映 过来 过去 进 出 掉 满 一杯 一碗 杯 碗 给"))
                 || c.previousIs(list(u"反 我 你 他 她 这 那 来 去 再 先 帮 给")))
                 return QStringLiteral("dao4");
             return QStringLiteral("dao3");
         }},
        {u'铺', [](const Context &c) {
             // A shop or a bed (一家铺, 床铺) against laying out (铺在地上, 铺着地毯).
             if (!c.verbUse() && (c.previousEndsInNumeral() || c.previousIs(list(u"个 家 间 店 当 床 卧 通 上 下 地"))))
                 return QStringLiteral("pu4");
             return QStringLiteral("pu1");
         }},
        {u'钉', [](const Context &c) {
             // Nailing (钉在墙上, 被钉住) against a nail (一颗钉, 图钉).
             if (c.verbUse() || c.nextStarts(list(u"上 牢 死 紧 扣 个 钉")) || c.previousIs(list(u"把 给")))
                 return QStringLiteral("ding4");
             return QStringLiteral("ding1");
         }},
        {u'供', [](const Context &c) {
             // Offerings (供着佛像, 上供) against providing (可供游客休息).
             if (c.nextStarts(list(u"着 奉 品 桌 养 在 上 了")) || c.previousIs(list(u"上 摆 烧 进")))
                 return QStringLiteral("gong4");
             return QStringLiteral("gong1");
         }},
        {u'卷', [](const Context &c) {
             // Rolling up (卷起来, 卷成一团) against a volume or an exam paper (第三卷).
             if (c.previousEndsInNumeral() || c.previousIs(list(u"这 那 每 哪 上 下 全 试 答 考 画 书 案 问")))
                 return QStringLiteral("juan4");
             return QStringLiteral("juan3");
         }},
        {u'扇', [](const Context &c) {
             // Fanning (扇了他一巴掌, 扇风) against a door or a window counted (一扇门, 单扇门).
             if (c.verbUse() || c.nextStarts(list(u"风 扇子 耳光 巴掌 他 她 我 你 火 凉")))
                 return QStringLiteral("shan1");
             return QStringLiteral("shan4");
         }},
        {u'划', [](const Context &c) {
             // Marking off (划入, 划归, 划为) against scratching or rowing (划了一道口子).
             if (c.nextStarts(list(u"入 归 为 分 拨 定 给 转 款 账 清 界")))
                 return QStringLiteral("hua4");
             return QStringLiteral("hua2");
         }},
        {u'炸', [](const Context &c) {
             // Frying (炸至金黄, 先炸一下) against bursting (炸了, 炸开).
             if (c.nextStarts(list(u"至 成 透 熟 好 鸡 鱼 虾 肉 丸 薯 酱 糕 油条 春卷 一下 一遍 两遍 到"))
                 || c.previousIs(list(u"油 先 再 复 下锅 入锅 放入 用油 油锅")))
                 return QStringLiteral("zha2");
             return QStringLiteral("zha4");
         }},
        {u'挨', [](const Context &c) {
             // Suffering (挨了一顿打, 挨骂) against being next to (挨着墙).
             if (c.nextStarts(list(u"了 过 一 打 骂 批 罚 饿 冻 揍 训 宰 刀 枪 板子 耳光 巴掌 处分")))
                 return QStringLiteral("ai2");
             return QStringLiteral("ai1");
         }},
        {u'粘', [](const Context &c) {
             // Sticking to (粘在墙上, 粘锅) against sticky (很粘).
             if (c.nextStarts(list(u"在 住 上 着 了 到 贴 满 锅 牙 手 起 成 好")))
                 return QStringLiteral("zhan1");
             return QStringLiteral("nian2");
         }},
        {u'挑', [](const Context &c) {
             // Poking or stirring up (挑落, 挑开, 挑衅) against carrying or choosing (挑水, 挑一个).
             if (c.nextStarts(list(u"落 开 破 衅 战 逗 拨 刺 灯 眉 明 出 动 起事")))
                 return QStringLiteral("tiao3");
             return QStringLiteral("tiao1");
         }},
        {u'撒', [](const Context &c) {
             // Letting go (撒手, 撒欢, 撒网) against scattering (撒盐, 撒了一地).
             if (c.nextStarts(list(u"撒 欢 娇 谎 野 泼 手 腿 网 气 开 尿 酒疯")))
                 return QStringLiteral("sa1");
             return QStringLiteral("sa3");
         }},
        {u'笼', [](const Context &c) {
             // Covering (湖面笼着薄雾) against a cage (鸟笼, 一笼包子).
             return c.verbUse() ? QStringLiteral("long3") : QStringLiteral("long2");
         }},
        {u'担', [](const Context &c) {
             // Carrying on a pole (担水, 担着) against a load counted (一担柴).
             if (c.previousEndsInNumeral() || c.previousIs(list(u"这 那 重 扁 货 挑 两头")))
                 return QStringLiteral("dan4");
             return QStringLiteral("dan1");
         }},
        {u'择', [](const Context &c) {
             // Picking over vegetables (择菜, 把菜择好) against choosing (择其善者).
             if (c.nextStarts(list(u"菜 好 完 干净 掉 一 了 韭菜 豆角")))
                 return QStringLiteral("zhai2");
             return QStringLiteral("ze2");
         }},
        {u'转', [](const Context &c) {
             // Turning round and round (转得很快, 转着圈) against turning to or passing on.
             // Also turning by so much (转一格, 转两圈) and forwards or backwards (倒着转, 正转).
             if (c.nextStarts(list(u"得 着 圈 悠")) || c.previousIs(list(u"着 正 反 倒 乱 空 自 公 旋"))
                 || (!c.next.isEmpty() && isNumeral(c.next.front())
                     && startsWithAny(c.afterNext(), list(u"格 圈 周 转"))))
                 return QStringLiteral("zhuan4");
             return QStringLiteral("zhuan3");
         }},
        {u'卡', [](const Context &c) {
             // Stuck (鱼刺卡在喉咙里, 卡住) against a card (我的卡在钱包里).
             if (c.nextStarts(list(u"在 住 壳")) && !c.previous.isEmpty() && !c.previous.endsWith(u"的")
                 && !c.previousEnds(list(u"张 银行 信用 这 那")))
                 return QStringLiteral("qia3");
             return QStringLiteral("ka3");
         }},
        {u'冲', [](const Context &c) {
             // Blunt, strong (说话很冲, 这酒太冲), or facing (冲我笑) against rushing.
             if (c.previousIs(list(u"很 太 真 挺 特别 非常 有点 有点儿 那么 这么 好"))
                 || c.nextStarts(list(u"着 我 你 他 她 它 我们 你们 他们")))
                 return QStringLiteral("chong4");
             return QStringLiteral("chong1");
         }},
        {u'缝', [](const Context &c) {
             // Sewing (缝一缝, 缝扣子) against a seam or crack (一条缝).
             if (c.nextStarts(list(u"一 缝 补 好 上 衣 扣 被 针 制 纫 合 起 了 着"))
                 || c.previousIs(list(u"缝 一 来 去 帮 会 给 要 在 正在 再 先 手")))
                 return QStringLiteral("feng2");
             return QStringLiteral("feng4");
         }},
        {u'露', [](const Context &c) {
             // Showing oneself, colloquially (露了一面, 露一手), against dew and the
             // written "reveal".
             if (c.nextStarts(list(u"一手 一面 面 馅 脸 头 底 怯 马脚"))
                 || (c.nextStarts(list(u"了 过")) && c.followedWithin(2, list(u"一手 一面 面 馅 脸 头 底 马脚"))))
                 return QStringLiteral("lou4");
             return QStringLiteral("lu4");
         }},
        {u'结', [](const Context &c) {
             // A plant bearing fruit (结了很多果子, 结满了果实) against tying and ending.
             if (c.followedWithin(3, list(u"果 籽 瓜 穗 豆 荚 桃 梨 枣 葡萄 苹果 橘子 种子")))
                 return QStringLiteral("jie1");
             return QStringLiteral("jie2");
         }},
        {u'落', [](const Context &c) {
             // Left behind (把手机落在车上) against falling; what one "lays" on
             // someone (把责任落在他身上) falls.
             if (c.nextStarts(list(u"在 下 了")) && c.precededWithin(4, list(u"把 将"))
                 && !c.precededWithin(3, list(u"目光 视线 重点 责任 任务 希望 眼光 注意力 重担")))
                 return QStringLiteral("la4");
             return QStringLiteral("luo4");
         }},
        {u'朝', [](const Context &c) {
             if (c.nextStarts(list(u"气 夕 霞 晖 思暮想 三暮四 不保夕 发夕至")))
                 return QStringLiteral("zhao1");
             return QStringLiteral("chao2");
         }},
        {u'难', [](const Context &c) {
             if (c.previousIs(list(u"灾 遇 患 苦 劫 落 受 罹 避 蒙 殉 发 非 责 刁 逃 空")))
                 return QStringLiteral("nan4");
             return QStringLiteral("nan2");
         }},
        {u'兴', [](const Context &c) {
             if (c.nextStarts(list(u"趣 致 味 冲冲 高采烈")) || c.previousIs(list(u"高 尽 助 扫 雅 即 游 诗 乘 败 豪 很 不")))
                 return QStringLiteral("xing4");
             return QStringLiteral("xing1");
         }},
        {u'似', [](const Context &c) {
             return c.nextStarts(list(u"的")) ? QStringLiteral("shi4") : QStringLiteral("si4");
         }},
        {u'正', [](const Context &c) {
             return c.nextStarts(list(u"月")) ? QStringLiteral("zheng1") : QStringLiteral("zheng4");
         }},
        {u'应', [](const Context &c) {
             if (c.nextStarts(list(u"用 对 付 变 急 酬 邀 约 征 聘 答 声 和 试 验 运 景 战 考 接 诺 允")) || c.previousIs(list(u"答 响 反 适 相 供 报 感 效 回 照 呼 接 对 策 顺 因")))
                 return QStringLiteral("ying4");
             return QStringLiteral("ying1");
         }},
        {u'着', [](const Context &c) {
             if (c.nextStarts(list(u"了 急 凉 火 迷 慌 陆 手 落 装 笔 眼 想")) && !c.previous.isEmpty()
                 && (!c.next.startsWith(u"想") || c.forSomeone())
                 && (c.next.startsWith(u"了") ? c.previousIs(list(u"睡 找 猜 够 烧 点 着 见 碰 用 买 借 得")) : true))
                 return c.nextStarts(list(u"手 落 装 笔 眼 想 陆")) ? QStringLiteral("zhuo2") : QStringLiteral("zhao2");
             return QStringLiteral("zhe5");
         }},
        {u'过', [](const Context &c) {
             // After a verb, the aspect 过 (去过, 吃过) is unstressed.
             if (c.nextStarts(list(u"得 日子 年 节")) || c.previousIs(list(u"怎么 这么 那么 怎样 如何 好好 咋")))
                 return QStringLiteral("guo4"); // 过得好, 中秋怎么过的: spending time
             if (c.previous.size() == 1 && !c.nextStarts(list(u"完")) && !c.previousIs(list(u"不 没 再 又 很 太 也 都 还 就 才 我 你 他 她 它 刚 难 好 度 经 通 路 超 越 穿 跨 闯 错 胜 罪 记 改 悔 难 放 透 只 更 不能 跳 绕 躲 掠 飘 略 熬 挺")) && !c.nextStarts(list(u"来 去 年 节 日 马路 河 桥")))
                 return QStringLiteral("guo5");
             // After a verb of two characters, ending its clause or before what it
             // was done to: 发生过, 学习过一年 (but 时间过得快).
             if (c.previous.size() == 2 && !c.previousIs(list(u"时间 日子 生活 年 节日 马路 不能 没有 从来"))
                 && (c.next.isEmpty() || c.nextStarts(list(u"的 了 一 几 两 很 这 那 好 吗 呢 吧"))))
                 return QStringLiteral("guo5");
             return QStringLiteral("guo4");
         }},
        {u'干', [](const Context &c) {
             // 干 "dry" after a degree word or before what is dried; 干 "do" otherwise.
             if (c.previousIs(list(u"很 太 晒 烤 吹 擦 烘 晾 煸 炒 熬 沥 吸 收 控 榨 煮 蒸 焙 焖 晾晒 挺 比较 特别 非常 有点 有点儿 越来越 都 快 已经 还没"))
                 || c.nextStarts(list(u"燥 净 杯 果 粮 旱 枯 涸 脆 冰 瘪 巴 货 菜 草 柴 红 爽"))
                 // Something wet that soon is dry (衣服一会儿就干了).
                 || (c.previousIs(list(u"就 也 才 没")) && c.nextStarts(list(u"了 透"))
                     && c.precededWithin(6, list(u"衣服 衣裳 露水 水 头发 油漆 墙 地面 毛巾 汗 眼泪 泪 被子 床单 袜子 鞋 颜料 墨水 墨"))))
                 return QStringLiteral("gan1");
             return QStringLiteral("gan4");
         }},
        {u'和', [](const Context &c) {
             if (c.nextStarts(list(u"面 泥")))
                 return QStringLiteral("huo2");
             return QStringLiteral("he2");
         }},
        {u'都', [](const Context &c) {
             return c.previousIs(list(u"首 成 古 国 京 建 定 迁 帝 故 陪 旧 大 商 新")) ? QStringLiteral("du1") : QStringLiteral("dou1");
         }},
        {u'便', [](const Context &c) {
             return c.nextStarts(list(u"宜")) ? QStringLiteral("pian2") : QStringLiteral("bian4");
         }},
        {u'几', [](const Context &c) {
             return c.nextStarts(list(u"乎 率")) ? QStringLiteral("ji1") : QStringLiteral("ji3");
         }},
        {u'了', [](const Context &c) {
             // The 了 of a verb's "cannot" (去不了, 受不了) is liao3.
             if (c.previousIs(list(u"不")) && (c.next.isEmpty() || c.nextStarts(list(u"了 啊 吗 呢 吧"))))
                 return QStringLiteral("liao3");
             return QStringLiteral("le5");
         }},
        {u'啊', [](const Context &c) {
             return c.previous.isEmpty() ? QStringLiteral("a1") : QStringLiteral("a5");
         }},
    };
    return rules;
}

// Verbs whose doubling (看看, 想想, 看一看) is said with the second one unstressed.
const QSet<QChar> &doublingVerbs()
{
    static const QSet<QChar> verbs = [] {
        QSet<QChar> set;
        for (QChar c : QStringView(u"看说想试听走问找等玩聊谈学写读尝摸洗擦敲笑动跳歇逛练查比算猜帮讲坐躺教管改扫补"))
            set.insert(c);
        return set;
    }();
    return verbs;
}

// The sentence's syllables with the word each belongs to, to walk them in order.
struct SyllableRef {
    int word;
    int index;
};

} // namespace

bool hasReadingRule(QChar character)
{
    return polyphoneRules().contains(character);
}

void settleReadings(QList<ReadingWord> &sentence, const PolyphoneModel *learned)
{
    const QString none;
    auto wordText = [&](int w) -> const QString & { return w >= 0 && w < sentence.size() ? sentence[w].text : none; };

    // 1. Single-character words with several readings, by their neighbours.
    const auto &rules = polyphoneRules();
    for (int w = 0; w < sentence.size(); ++w) {
        ReadingWord &word = sentence[w];
        if (word.number || !word.known || word.text.size() != 1)
            continue;
        const auto rule = rules.constFind(word.text[0]);
        if (rule != rules.constEnd())
            word.syllables[0] = (*rule)(Context{wordText(w - 1), wordText(w + 1), sentence, w});
    }

    // 1a. Surnames read their own way (曾 zeng1, 单 shan4, 解 xie4) where a title follows
    // (曾先生, 解老师) or 姓 comes before (姓单).
    static const QHash<QChar, QString> surnames{
        {u'曾', QStringLiteral("zeng1")}, {u'单', QStringLiteral("shan4")}, {u'解', QStringLiteral("xie4")},
        {u'朴', QStringLiteral("piao2")}, {u'查', QStringLiteral("zha1")}, {u'仇', QStringLiteral("qiu2")},
        {u'区', QStringLiteral("ou1")},   {u'华', QStringLiteral("hua4")}, {u'盖', QStringLiteral("ge3")},
        {u'缪', QStringLiteral("miao4")}, {u'乐', QStringLiteral("yue4")}, {u'种', QStringLiteral("chong2")},
        {u'翟', QStringLiteral("zhai2")}, {u'尉', QStringLiteral("yu4")},  {u'繁', QStringLiteral("po2")},
    };
    static const QStringList titles = list(u"先生 女士 小姐 老师 教授 医生 大夫 师傅 同学 经理 总 局长 主任 校长 老板 阿姨 叔叔 大爷 奶奶 爷爷 家 某");
    for (int w = 0; w < sentence.size(); ++w) {
        ReadingWord &word = sentence[w];
        if (word.number || !word.known || word.text.size() != 1)
            continue;
        const auto surname = surnames.constFind(word.text[0]);
        if (surname != surnames.constEnd()
            && (startsWithAny(wordText(w + 1), titles) || wordText(w - 1).endsWith(u'姓')))
            word.syllables[0] = *surname;
    }

    // 1b. Words whose reading changes when they describe: 很精神 jing1 shen5 (lively)
    // against 精神 jing1 shen2 (spirit).
    static const QHash<QString, QString> describing{
        {QStringLiteral("精神"), QStringLiteral("shen5")}, {QStringLiteral("大意"), QStringLiteral("yi5")},
        {QStringLiteral("地道"), QStringLiteral("dao5")},
    };
    static const QStringList degree = list(u"很 真 挺 太 特别 非常 多 不 更 最 好 有点 有点儿 十分 比较 那么 这么");
    for (int w = 1; w < sentence.size(); ++w) {
        const auto found = describing.constFind(sentence[w].text);
        if (found != describing.constEnd() && degree.contains(wordText(w - 1)))
            sentence[w].syllables[1] = *found;
    }

    // 1c. Words read another way by what is around them: 地方 of the regions against
    // the centre (地方政府, 中央和地方) against a place (这个地方); 穿着 as one's
    // attire (她的穿着) against wearing; 正当 "just when" (正当他要走的时候) against
    // "legitimate" (正当权益); and lexicon words that are really two words or a verb's
    // other reading where their neighbours say so (店里|弄了, 挑落, 挣扎着|想, 不能落下).
    static const QStringList local = list(u"政府 新闻 官员 财政 媒体 法规 特色 戏 口音 部队 企业 经济 债 保护 性 品种 志 台 "
                                          u"文化 干部 两会 人大 领导 当局 选举 议会 银行 国企 立法 标准 粮票 病 民族 武装 "
                                          u"方言 小吃 政策 党委 机关 税 主义 风味 剧种 院校 高校");
    for (int w = 0; w < sentence.size(); ++w) {
        ReadingWord &word = sentence[w];
        if (word.number || !word.known)
            continue;
        const Context context{wordText(w - 1), wordText(w + 1), sentence, w};
        if (word.text == u"地方"
            && (context.nextStarts(local) || context.precededWithin(3, list(u"中央 各级 从中央"))))
            word.syllables[1] = QStringLiteral("fang1");
        else if (word.text == u"穿着"
                 && (context.previousIs(list(u"的 衣着")) || context.nextStarts(list(u"打扮 得体 朴素 讲究 整洁 随意 时髦"))))
            word.syllables[1] = QStringLiteral("zhuo2");
        else if (word.text == u"长长" && context.nextStarts(list(kGains)))
            word.syllables = {QStringLiteral("zhang3"), QStringLiteral("zhang5")}; // 长长见识: growing
        else if (word.text == u"里弄" && context.nextStarts(list(u"了 着 过 到 好 出 一 点 些 来 去")))
            word.syllables[1] = QStringLiteral("nong4"); // 店里|弄了一盒: handling, not a lane
        else if (word.text == u"挑落" || word.text == u"挑开" || word.text == u"挑破")
            word.syllables[0] = QStringLiteral("tiao3");
        else if (word.text == u"着想" && !context.forSomeone())
            word.syllables[0] = QStringLiteral("zhe5"); // 挣扎着|想坐起来, not 为他着想
        else if (word.text == u"落下" && context.previousIs(list(u"不能 别 不要 没 没有 怕 不想 不愿")))
            word.syllables[0] = QStringLiteral("la4"); // 也不能落下: left behind
        else if (word.text == u"庄子" && context.previousIs(list(u"个 这个 那个 一个 小 大 哪个")))
            word.syllables[1] = QStringLiteral("zi5"); // a village, not the philosopher
        else if (word.text == u"正当" && context.followedWithin(8, list(u"时 时候 之时 之际 的时候")))
            word.syllables[1] = QStringLiteral("dang1");
        // 地 after a doubled word (低低地, 远远地) is the particle, also where the
        // lexicon took the second with 地 for a word (低|低地).
        else if (word.text.size() == 2 && word.text[1] == u'地' && w > 0 && wordText(w - 1).endsWith(word.text[0]))
            word.syllables[1] = QStringLiteral("de5");
    }

    // 1d. The readings learned from sentences read by people, where they correct the above.
    if (learned)
        learned->apply(sentence);
}

void applyToneChanges(QList<ReadingWord> &sentence)
{
    const QString none;
    auto wordText = [&](int w) -> const QString & { return w >= 0 && w < sentence.size() ? sentence[w].text : none; };

    // 2. Neutral tones: doubled verbs (看看, 看一看), the 不 of a question (去不去)
    // and the aspect 过 of a verb (去过, 吃过). A doubled third-tone verb rises on
    // its first syllable before the unstressed copy (洗洗 xi2 xi5), as before the
    // third tone the copy had; also when the words were cut between the two (管|管他).
    const auto &verbs = doublingVerbs();
    auto doubled = [](QString &first, QString &copy) {
        setTone(copy, 5);
        if (toneOf(first) == 3)
            setTone(first, 2);
    };
    static const QStringView aspectVerbs = u"去来吃见看听做说用学到住玩试有写读买卖打喝坐走跑问找教哭笑爱碰遇尝戴养画唱开拿送借带坐忘吵骂聊谈想梦输赢换修洗";
    for (int w = 0; w < sentence.size(); ++w) {
        ReadingWord &word = sentence[w];
        if (!word.known || word.number)
            continue;
        if (word.text.size() == 2 && word.text[1] == u'过' && aspectVerbs.contains(word.text[0]))
            setTone(word.syllables[1], 5);
        // 看看, and 写写字 where the lexicon has the doubling and its object as one word.
        if ((word.text.size() == 2 || word.text.size() == 3) && word.text[0] == word.text[1]
            && verbs.contains(word.text[0]))
            doubled(word.syllables[0], word.syllables[1]);
        if (w > 0 && wordText(w - 1).size() == 1 && word.text.front() == wordText(w - 1).front()
            && verbs.contains(word.text[0]) && sentence[w - 1].syllables.size() == 1 && sentence[w - 1].known
            && !sentence[w - 1].number)
            doubled(sentence[w - 1].syllables[0], word.syllables[0]);
        // A不A and A一A: 去不去, 能不能 (能|不能), 想一想, 炒一炒.
        const QString &before = wordText(w - 1);
        if (w > 0 && !before.isEmpty() && !sentence[w - 1].number) {
            if ((word.text == u"一" || word.text == u"不") && w + 1 < sentence.size()) {
                const QString &after = wordText(w + 1);
                if (!after.isEmpty() && before.back() == after.front() && !isNumeral(after.front()))
                    setTone(word.syllables[0], 5);
            }
            if (word.text.size() == 2 && word.text[0] == u'不' && before.back() == word.text[1])
                setTone(word.syllables[0], 5);
            if (word.text == u"不" && w + 1 < sentence.size() && before == wordText(w + 1)) // 方便不方便
                setTone(word.syllables[0], 5);
        }
    }

    // The syllables in order, for the sandhi that looks at the next one.
    QList<SyllableRef> order;
    for (int w = 0; w < sentence.size(); ++w)
        for (int s = 0; s < sentence[w].syllables.size(); ++s)
            order.append({w, s});
    auto syllableAt = [&](int k) -> QString & { return sentence[order[k].word].syllables[order[k].index]; };

    // 3. 一 and 不 before the syllable that follows them.
    for (int k = 0; k < order.size(); ++k) {
        const ReadingWord &word = sentence[order[k].word];
        const QChar character = word.text[order[k].index];
        QString &syllable = syllableAt(k);
        if (character != u'一' && character != u'不')
            continue;
        if (toneOf(syllable) == 5 || (word.syllables.size() > 1 && !word.number))
            continue; // the lexicon's reading of a longer word already has its tone
        const QString nextWord = order[k].index + 1 < word.text.size() ? word.text.mid(order[k].index + 1)
                                                                       : wordText(order[k].word + 1);
        const int nextTone = k + 1 < order.size() ? toneOf(syllableAt(k + 1)) : 0;
        if (character == u'不') {
            setTone(syllable, nextTone == 4 ? 2 : 4);
            continue;
        }
        // 一 keeps its own tone as a digit, in a number, as an ordinal or at the end.
        const bool inNumber = word.number
            && (word.digits || order[k].index > 0
                || (word.text.size() > 1 && !QStringView(u"百千万亿").contains(word.text[1])));
        const QString &previous = order[k].index > 0 ? word.text : wordText(order[k].word - 1);
        const bool afterNumeral = !previous.isEmpty()
                                  && (isNumeral(previous.back()) || previous.endsWith(u'第') || previous.endsWith(u'周')
                                      || previous.endsWith(u"星期") || previous.endsWith(u"礼拜"));
        const bool beforeNumeral = !nextWord.isEmpty() && isNumeral(nextWord.front())
                                   && !QStringView(u"百千万亿").contains(nextWord.front());
        const bool ordinalNoun = (startsWithAny(nextWord, list(u"月 号 楼 年级 班 路 号线 层楼 等奖 中"))
                                  && !startsWithAny(nextWord, list(u"班车 班机 班飞机")))
                                 || (word.number && startsWithAny(nextWord, list(u"日 点")));
        // The last number of a fraction or a ratio: 五分之一, 二比一.
        const QString &beforePrevious = order[k].index > 0 ? QString() : wordText(order[k].word - 2);
        const bool fractionOrRatio = order[k].index == 0
                                     && (previous.endsWith(u'之')
                                         || (previous.endsWith(u'比') && previous.size() == 1 && !beforePrevious.isEmpty()
                                             && isNumeral(beforePrevious.back())));
        // A 1 written as a digit is the number one unless it counts something (1个,
        // 1公里): -1和+11, 减1就.
        const bool digitOne = word.number && word.text == u"一" && !MandarinNormalizer::countsThings(nextWord);
        if (inNumber || afterNumeral || beforeNumeral || ordinalNoun || fractionOrRatio || digitOne || nextTone == 0)
            setTone(syllable, 1);
        else
            setTone(syllable, nextTone == 4 || nextTone == 5 ? 2 : 4);
    }

    // 4. Third tone before third tone: inside a word every such third tone is said as
    // a second (展览馆 zhan2 lan2 guan3); across words, from the end of the sentence
    // back, on the tones as they are said (我很好 wo3 hen2 hao3).
    for (ReadingWord &word : sentence)
        for (int s = 0; s + 1 < word.syllables.size(); ++s)
            if (toneOf(word.syllables[s]) == 3 && toneOf(word.syllables[s + 1]) == 3)
                setTone(word.syllables[s], 2);
    for (int w = sentence.size() - 2; w >= 0; --w) {
        ReadingWord &word = sentence[w];
        const ReadingWord &next = sentence[w + 1];
        if (word.syllables.isEmpty() || next.syllables.isEmpty())
            continue;
        if (toneOf(word.syllables.back()) == 3 && toneOf(next.syllables.front()) == 3)
            setTone(word.syllables.back(), 2);
    }
}

} // namespace speech
