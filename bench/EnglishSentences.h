#pragma once

// Everyday English sentences of our own, in words the en-us dictionary knows; none of
// them is a training prompt, so they also measure what training did for other speech.
inline const char *const kEnglishSentences[] = {
    "the weather will be warm and sunny for most of the week",
    "please open the window before you leave the room",
    "she bought three apples and a loaf of bread at the market",
    "the children played in the park until it was dark",
    "we need to finish the report by the end of the day",
    "he drove to the station to meet his brother",
    "the meeting has been moved to tuesday afternoon",
    "my phone battery is almost empty",
    "turn left at the next corner and walk two blocks",
    "the museum is closed on mondays",
    "they watched a long movie about the ocean",
    "can you tell me where the nearest bank is",
    "the kitchen smells of fresh coffee",
    "our flight leaves early in the morning",
    "the teacher asked the students to read the first chapter",
    "i forgot to water the plants yesterday",
    "the price of gas went up again this month",
    "he likes to run along the river after work",
    "the new library has a large reading room",
    "please send me a copy of the letter",
    "the garden is full of roses in june",
    "we should call the doctor tomorrow morning",
    "the dog was sleeping under the table",
    "there is a small cafe next to the hotel",
};
