// The Windows player's bytes, assembled into this program at build time.
#include "builder/cli/player_template.h"

#ifdef SLIDE_PLAYER_TEMPLATE_PATH
// The two labels enclose the file's bytes in read-only data; .previous returns the assembler to
// the section it was in.
asm(".section .rodata\n"
    ".balign 16\n"
    ".global slide_player_template_begin\n"
    ".global slide_player_template_end\n"
    "slide_player_template_begin:\n"
    ".incbin \"" SLIDE_PLAYER_TEMPLATE_PATH "\"\n"
    "slide_player_template_end:\n"
    ".previous\n");
// C linkage keeps the names unmangled, so they match the labels.
extern "C" const uint8_t slide_player_template_begin[];
extern "C" const uint8_t slide_player_template_end[];
#endif

namespace slide::cli {

std::vector<uint8_t> BuiltInPlayer() {
#ifdef SLIDE_PLAYER_TEMPLATE_PATH
    // The end label is one past the last byte.
    return std::vector<uint8_t>(slide_player_template_begin, slide_player_template_end);
#else
    return {};
#endif
}

}  // namespace slide::cli
