#pragma once
// Numbers in the boxes the user reads and types into, in the user's
// language: the one formatting and reading pair of every value box of both
// programs (development palettes, preferences, the copies of the print
// dialogs). What uiNumberText shows, the readers read back, with the unit
// and sign around it ("+0,80EV" is 0.8 in German).
//
// The language is the default QLocale: the system's, which Qt takes from
// LC_ALL, else LC_NUMERIC, else LANG (whether or not the C library has that
// locale installed), unless a program or test sets another with
// QLocale::setDefault. Stored files never go through here: they keep the
// locale-independent texts of XpIniText.
//
// Shown: the locale's digits, decimal mark and signs, never a group
// separator (the boxes are narrow and their values small).
//
// Read, from the start of the text: blanks, a sign ('+', '-', the minus
// sign U+2212 or the locale's own signs), digits (the locale's or ASCII),
// a decimal mark, digits; the rest (a unit, a percent sign) is ignored. A
// text that does not start with a number reads as 0. The decimal mark is
// the locale's, a point or a comma: the keypad types one or the other
// depending on the keyboard, not on the language, and no box shows a
// group separator. So:
// - a box of decimals reads no grouping: its values are small (exposure,
//   -2 to +2 EV), and "1.000" typed in German, like "1,000" in English,
//   means one, not a thousand; "0,5" is a half in every language;
// - a box of whole numbers reads the locale's group separator between a
//   digit and exactly three more as grouping ("5.500K" in German, "5,500K"
//   in English are 5500 kelvin, as a photographer writes a colour
//   temperature); a blank serves where the locale's separator is one of
//   its kinds. A decimal mark ends its number ("5,5" and "5.5" are 5).
//
// User-interface thread (QLocale's default is the process's).

#include <cstdint>

#include "base/XpString.h"

// The number with `decimals` places after the decimal mark, rounded to
// nearest whatever the thread's rounding mode; with plusSign the locale's
// plus sign before a number that is not negative, as "%+.2f" puts one. A
// negative number keeps its sign when it rounds to zero ("-0,00").
XpString uiNumberText(double value, int32_t decimals = 0, bool plusSign = false);

// The decimal number at the start of the text, as the C library's strtod
// reads the text put into its form (so "inf", "nan" and exponents read as
// there).
double uiDecimalOfText(const XpString& text);

// The whole number at the start of the text, as the C library's atoi reads
// the text put into its form (saturating at the 32-bit range).
int32_t uiWholeNumberOfText(const XpString& text);
