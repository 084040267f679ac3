/*
 * Pairs the text of each choice with the number a record stores for it. The numbers are not list
 * positions in every table, so code must go by an entry's number and not by its index.
 */
#pragma once

#include "servpara/ChoiceField.h"

namespace pst {

// The choice lists of the parameter pages and what a record stores for each entry.
inline constexpr ChoiceEntry kPrefModeChoices[] = {
    {"CDMA Only", 9}, {"Evdo Only", 10}, {"Hybrid", 22}};
// 32768 is 0x8000, which fits an unsigned 16-bit field but not a signed one.
inline constexpr ChoiceEntry kHomePageChoices[] = {
    {"Wild", 0}, {"IS96A", 1}, {"EVRC", 3}, {"13K", 32768}};
inline constexpr ChoiceEntry kOrigChoices[] = {{"IS96A", 1}, {"EVRC", 3}, {"13K", 32768}};
inline constexpr ChoiceEntry kCurNamChoices[] = {{"NAM1", 0}, {"NAM2", 1}};

inline constexpr ChoiceEntry kMipModeChoices[] = {
    {"Simple  IP Only", 0}, {"Mob+Sim f/back", 1}, {"Mobile IP Only", 2}};
// Number n stands for 1000 + 250 * n ms: 3 is 1750 ms.
inline constexpr ChoiceEntry kRetryIntervalChoices[] = {
    {"1000ms", 0}, {"1250ms", 1}, {"1500ms", 2}, {"1750ms", 3}, {"2000ms", 4}};
inline constexpr ChoiceEntry kMnHaChoices[] = {{"False", 0}, {"True", 1}};
inline constexpr ChoiceEntry kQcDrsChoices[] = {{"False", 0}, {"Ture", 1}};
inline constexpr ChoiceEntry kActiveChoices[] = {{"0", 0}, {"1", 1}, {"2", 2},
                                                 {"3", 3}, {"4", 4}, {"5", 5}};

inline constexpr ChoiceEntry kVoicePrivChoices[] = {{"Standard", 0}, {"Enhance", 1}};
inline constexpr ChoiceEntry kRxCtrlChoices[] = {{"Off", 0}, {"On", 1}};

}  // namespace pst
