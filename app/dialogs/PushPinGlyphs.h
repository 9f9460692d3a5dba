#pragma once

// The pictograms a pushpin can show: code points of the icon font "Mapkey Icons"
// (resources/font/MapkeyIcons.ttf, installed as font/MapkeyIcons.ttf beside the
// program), in the order the pushpin dialog offers them after "(no custom glyph)".
// A pushpin keeps its pictogram as this one UTF-16 code unit.
//
// tools/make_icon_font.py draws the font from this list: it reads the entries
// as written below ({0xCODE, "name"}, upper-case hexadecimal, a name it has a
// drawing for) and refuses anything else here. The font holds these glyphs and
// no others.
struct PushPinGlyph {
    char16_t code;
    const char* name;
};

inline constexpr PushPinGlyph KPushPinGlyphs[] = {
    {0xE003, "home"},   {0xE004, "star"},     {0xE005, "flag"},     {0xE006, "parking"}, {0xE007, "fuel"},
    {0xE008, "food"},   {0xE009, "hotel"},    {0xE00A, "bus"},      {0xE00B, "train"},   {0xE00C, "cafe"},
    {0xE00D, "shop"},   {0xE00E, "hospital"}, {0xE00F, "pharmacy"}, {0xE010, "info"},    {0xE011, "camera"},
    {0xE012, "tree"},   {0xE013, "bicycle"},  {0xE014, "car"},      {0xE015, "anchor"},  {0xE016, "church"},
    {0xE017, "school"}, {0xE018, "toilet"},   {0xE019, "warning"},  {0xE01A, "heart"},
};
