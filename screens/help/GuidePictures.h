#pragma once

#include <array>

// Where the help screen shows each guide picture and at what size; make-pictures
// draws the pictures at these sizes, so the screen and the pictures cannot drift.
struct GuidePicturePlace {
    int Left; // twips
    int WidthPx;
    int HeightPx;
};

inline constexpr int PcGuideLast = 11;
inline constexpr int MachineGuideLast = 7;
inline constexpr int GuidePictureTop = 6240;

// The editing screen is larger than the file selection screen, so its pictures sit further left.
inline constexpr std::array<GuidePicturePlace, PcGuideLast + 1> PcGuidePictures = {{
    {1200, 229, 240},
    {1200, 229, 240},
    {1350, 208, 167},
    {1365, 207, 166},
    {1350, 208, 166},
    {1365, 207, 166},
    {1365, 207, 166},
    {1200, 229, 240},
    {1200, 229, 240},
    {1200, 229, 240},
    {1200, 229, 240},
    {1200, 229, 240},
}};
inline constexpr GuidePicturePlace MachineGuidePicture = {5760, 256, 192};
