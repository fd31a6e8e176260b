#pragma once
// The camera's two contrast curves: how far the tone curve is lowered
// (less contrast) or raised (more contrast) at the user's extreme contrast
// settings.
//
// Each curve has 81 points over the lower part of a 512-entry tone curve,
// point p standing for entry 4 p in units of 16: point p is neutral at
// 16 p. Both start at 0 and reach the neutral 1280 at point 80; from point
// 65 on they are neutral. The colour look-up table set widens them to 512
// entries for the tone tables; the camera parameter set scales the old
// development path's data set 3 (80 values, value i belonging to point
// i + 1) with them.

#include <cstdint>

namespace vize_moriva {

inline constexpr int32_t kContrastPointCount = 81;

inline constexpr int16_t kLowContrastPoints[kContrastPointCount] = {
    0,    96,   135,  166,  192,  214,  235,  253,  271,  288,  303,  317,  331,  345,  358,  371,  383,
    395,  406,  418,  429,  439,  450,  460,  470,  479,  489,  498,  507,  516,  525,  534,  542,  551,
    559,  566,  571,  576,  579,  582,  586,  591,  597,  605,  614,  623,  634,  646,  660,  674,  690,
    706,  724,  743,  763,  785,  807,  831,  856,  882,  909,  937,  966,  993,  1017, 1038, 1056, 1072,
    1088, 1104, 1120, 1136, 1152, 1168, 1184, 1200, 1216, 1232, 1248, 1264, 1280};

inline constexpr int16_t kHighContrastPoints[kContrastPointCount] = {
    0,    0,    1,    3,    7,    11,   15,   21,   28,   35,   45,   54,   64,   75,   87,   100,  113,
    128,  143,  160,  177,  195,  214,  234,  255,  276,  299,  322,  346,  372,  398,  425,  452,  480,
    511,  551,  593,  635,  675,  713,  736,  760,  779,  796,  812,  827,  841,  854,  867,  879,  890,
    901,  912,  923,  933,  943,  952,  961,  971,  980,  988,  998,  1006, 1016, 1027, 1041, 1056, 1072,
    1088, 1104, 1120, 1136, 1152, 1168, 1184, 1200, 1216, 1232, 1248, 1264, 1280};

} // namespace vize_moriva
