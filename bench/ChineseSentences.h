#pragma once

// Everyday Chinese sentences of our own; none of them is a training prompt, so they
// measure what training did for other speech of the same speaker.
inline const char *const kChineseSentences[] = {
    "我们明天上午九点在学校门口见面",
    "这本小说讲述了一个动人的故事",
    "政府决定加大对农村教育的投入",
    "今年的粮食产量比去年增加了很多",
    "他在电话里告诉我会议推迟了",
    "这条公路明年就可以通车了",
    "专家认为市场价格将保持稳定",
    "我们公司正在招聘新的工程师",
    "晚饭以后我常常去河边散步",
    "记者在现场采访了几位目击者",
    "这个问题需要大家共同讨论",
    "银行调整了存款和贷款的利率",
};
