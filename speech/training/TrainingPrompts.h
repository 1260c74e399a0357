#pragma once

#include <QStringList>

namespace speech {

// The sentences the training wizard asks the speaker to read. Together they hold
// every phone of the US English model at least eight times, in many contexts, with
// words the model's dictionary knows.
inline QStringList trainingPrompts()
{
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
