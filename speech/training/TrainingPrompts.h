#pragma once

#include <QStringList>

namespace speech {

// The sentences the training wizard asks the speaker to read, in the language of the
// model trained. The English ones hold every phone of the US English model at least
// eight times, in many contexts, with words the model's dictionary knows. The Chinese
// ones hold every phone of the Mandarin model (initials, finals and the onsets of
// syllables without an initial), in words of its dictionary, separated by spaces as
// the dictionary cuts them; they are shown without the spaces (chineseText).
inline QStringList trainingPrompts(bool mandarin = false)
{
    if (mandarin)
        return {
            QStringLiteral("今天 的 天气 很 好 ， 我们 一起 去 公园 散步 吧 。"),
            QStringLiteral("请 把 桌子 上 的 那 本 书 递给 我 。"),
            QStringLiteral("他 每天 早上 六点 起床 ， 然后 跑步 半 小时 。"),
            QStringLiteral("这个 城市 的 交通 越来越 方便 了 。"),
            QStringLiteral("学生 们 在 教室 里 认真 地 学习 数学 和 语文 。"),
            QStringLiteral("我 想 买 一 张 去 上海 的 火车票 。"),
            QStringLiteral("妈妈 做 的 饺子 特别 好吃 。"),
            QStringLiteral("春天 来 了 ， 河边 的 柳树 都 绿 了 。"),
            QStringLiteral("请问 最近 的 银行 在 哪里 ？"),
            QStringLiteral("会议 将 在 下午 三点 准时 开始 。"),
            QStringLiteral("她 喜欢 听 音乐 ， 也 喜欢 画画 。"),
            QStringLiteral("我们 应该 节约 用水 ， 保护 环境 。"),
            QStringLiteral("这 家 医院 的 医生 非常 热情 。"),
            QStringLiteral("雨 下 得 很 大 ， 出门 别 忘 了 带 伞 。"),
            QStringLiteral("孩子 们 在 院子 里 快乐 地 玩耍 。"),
            QStringLiteral("经济 发展 需要 科学 技术 的 支持 。"),
            QStringLiteral("他 从 北京 坐 飞机 到 广州 出差 。"),
            QStringLiteral("周末 我们 全家 去 郊外 爬山 。"),
            QStringLiteral("这 篇 文章 写 得 既 简单 又 清楚 。"),
            QStringLiteral("冬天 的 时候 ， 北方 常常 下雪 。"),
            QStringLiteral("请 你 把 窗户 关上 ， 外面 风 很 大 。"),
            QStringLiteral("老师 耐心 地 回答 了 每个 问题 。"),
            QStringLiteral("二 儿子 安静 地 坐在 沙发 上 看 电视 。"),
            QStringLiteral("饿 了 就 吃 点儿 东西 ， 别 饿 坏 了 身体 。"),
            QStringLiteral("熊猫 是 中国 特有 的 动物 ， 非常 可爱 。"),
            QStringLiteral("欧洲 的 朋友 偶尔 来 这里 旅游 。"),
            QStringLiteral("军队 和 群众 一起 参加 了 抢险 救灾 。"),
            QStringLiteral("秋天 的 时候 ， 我 想 和 朋友 们 去 四川 旅行 。"),
            QStringLiteral("他 选择 了 一 份 自己 喜欢 的 工作 ， 每天 都 很 快乐 。"),
        };
    return {
        QStringLiteral("The boy enjoyed a quiet voyage across the lake."),
        QStringLiteral("Her usual measure of sugar was a spoonful in each cup."),
        QStringLiteral("The young judge thought the choice was fair."),
        QStringLiteral("A brown mouse ran out of the house and down the path."),
        QStringLiteral("We should put the good books back on the wooden shelf."),
        QStringLiteral("Could you bring the orange juice to the garage?"),
        QStringLiteral("The noisy toys were put away in a box by nine."),
        QStringLiteral("She measured the leisure time of each worker."),
        QStringLiteral("Thick fog hid the ship as it sailed through the channel."),
        QStringLiteral("The thirsty horse drank water from the stream."),
        QStringLiteral("My father wishes to join the choir this year."),
        QStringLiteral("Yellow feathers floated over the quiet village."),
        QStringLiteral("The cheerful cashier gave change to each customer."),
        QStringLiteral("A huge wave pushed the fishing boat toward the shore."),
        QStringLiteral("The engineer checked every engine in the hangar."),
        QStringLiteral("A loud bang woke the sleeping baby at midnight."),
        QStringLiteral("The beige jacket looks good with your blue shoes."),
        QStringLiteral("They rejoiced when the treasure was found in the cave."),
        QStringLiteral("The earth turns around the sun once every year."),
        QStringLiteral("Which path leads north through the thick woods?"),
        QStringLiteral("The pilot spoke calmly about the sudden storm."),
        QStringLiteral("There was a pleasant smell of cooked onions and garlic."),
        QStringLiteral("Both of the brothers bought new leather boots."),
        QStringLiteral("Please oil the hinges on the old kitchen door."),
        QStringLiteral("The usual question is whether the bridge is strong enough."),
        QStringLiteral("A giant oak tree stood beside the church."),
        QStringLiteral("The hungry wolf howled at the pale moon."),
    };
}

} // namespace speech
