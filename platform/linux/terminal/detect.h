#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the terminal can show, asked when graphics mode is entered: the kitty graphics
// query, xterm's sixel geometry and maximum (XTSMGRAPHICS), and last the primary device
// attributes, which every terminal answers.
constexpr char graphics_queries[] = "\x1b_Gi=1751,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
                                    "\x1b[?2;1;0S\x1b[?2;4;0S"
                                    "\x1b[c";

struct TerminalAnswers {
    bool attributes = false;            // the device attributes came: nothing more will
    bool sixel = false;                 // attribute 4 among them
    bool kitty = false;                 // the kitty graphics query was answered OK
    int sixel_width = 0, sixel_height = 0; // the smallest sixel geometry or maximum reported; 0: none
};

struct Taken {
    std::size_t left; // bytes at the end that may begin a reply not complete yet
    bool after_reply; // a reply ended right before them (or at the end, with none left)
};

// Takes every complete terminal reply out of in, recording in answers what it tells, and
// appends all other bytes (keys typed meanwhile) to keys, in order. Replies are known by
// their form: CSI ? ... c, CSI ? ... S, CSI ... t and APC G ... ST, with CSI and ST in
// seven or eight bits; a NUL inside one is part of it, and an ESC that cuts one short
// ends it. A UTF-8 character typed is one key, whatever its bytes. Where first_cut, the
// reply in begins with was cut beyond a limit: what it tells is not recorded.
Taken take_replies(std::string_view in, TerminalAnswers &answers, std::string &keys, bool first_cut = false);
