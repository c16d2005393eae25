// SGR: the pen's colours and attributes.
#include "fast_parser.h"

// The sub-parameters (':'-separated) that follow parameter `i`.
static int sub_parameters_after(const Fast_Parser* p, int i) {
    // param_sep[k] is the separator in front of parameter k. For 38:2:1:2:3 with i at the 2, the
    // count is 3.
    int n = 0;
    while (i + 1 + n < p->param_count && p->param_sep[i + 1 + n] == ':') n++;
    return n;
}

// Reads the colour that follows parameter i and tells the caller through consumed how many
// parameters belonged to it. Anything it can't read yields PACKED_DEFAULT_FG.
Packed_Color parser_parse_extended_color(Fast_Parser* p, int i, int* consumed) {
    int k = p->param_count - 1 - i;
    *consumed = 0;
    if (k <= 0) return PACKED_DEFAULT_FG;
    // The colon form as the standard writes it, 38:2:cs:r:g:b, carries a
    // colour-space field (often empty) before the colour; programs emit it
    // and our own setting report does too. With fewer fields after the 2 it
    // is read as r:g:b below, as in the ';' form.
    if (p->params[i + 1] == 2 && p->param_sep[i + 1] == ':' && sub_parameters_after(p, i + 1) >= 4) {
        *consumed = 5;
        // In 38:2::10:20:30 the empty colour space sits at i + 2, which moves the colour to i + 3
        // through i + 5.
        return packed_color_rgb(p->params[i + 3], p->params[i + 4], p->params[i + 5]);
    }
    if (p->params[i + 1] == 2 && k >= 4) {
        *consumed = 4;
        // Without a colour space, as in 38;2;10;20;30, the components start one place earlier and
        // four parameters are used.
        return packed_color_rgb(p->params[i + 2], p->params[i + 3], p->params[i + 4]);
    }
    if (p->params[i + 1] == 5 && k >= 2) {
        *consumed = 2;
        return packed_color_indexed(p->params[i + 2]);
    }
    *consumed = 1;
    return PACKED_DEFAULT_FG;
}

static void pen_reset(Fast_Parser* p) {
    p->pen_fg = PACKED_DEFAULT_FG;
    p->pen_bg = PACKED_DEFAULT_BG;
    p->pen_attrs = 0;
    p->pen_ext_attrs = 0;
    p->pen_underline = 0;
}

void parser_select_graphic_rendition(Fast_Parser* p) {
    if (p->param_count == 0) {
        pen_reset(p);
        return;
    }
    for (int i = 0; i < p->param_count; i++) {
        // Keeps an unused sub-parameter from acting as a code: in 1:5 the 5 does not turn on
        // blink.
        if (p->param_sep[i] == ':') continue;
        int v = p->params[i];
        switch (v) {
        case 0: pen_reset(p); break;
        case 1: p->pen_attrs |= Attr_Bold; break;
        case 2: p->pen_attrs |= Attr_Dim; break;
        case 3: p->pen_attrs |= Attr_Italic; break;
        case 4:
            if (i + 1 < p->param_count && p->param_sep[i + 1] == ':') {
                // 4:0 clears both underline bits, 4:1 sets the single one, and 4:2 to 4:5 all set
                // the double one, as no other styles are stored. A larger value changes nothing
                // but is still stepped over.
                int n = p->params[i + 1];
                i++;
                if (n == 0) p->pen_attrs &= uint8_t(~(Attr_Underline | Attr_Double_Underline));
                else if (n == 1) p->pen_attrs |= Attr_Underline;
                else if (n >= 2 && n <= 5) p->pen_attrs |= Attr_Double_Underline;
            } else {
                p->pen_attrs |= Attr_Underline;
            }
            break;
        case 5: p->pen_attrs |= Attr_Blink; break;
        case 7: p->pen_attrs |= Attr_Inverse; break;
        case 8: p->pen_ext_attrs |= Ext_Invisible; break;
        case 9: p->pen_attrs |= Attr_Strikethrough; break;
        case 21: p->pen_attrs |= Attr_Double_Underline; break;
        case 22: p->pen_attrs &= uint8_t(~(Attr_Bold | Attr_Dim)); break;
        case 23: p->pen_attrs &= uint8_t(~Attr_Italic); break;
        case 24: p->pen_attrs &= uint8_t(~(Attr_Underline | Attr_Double_Underline)); break;
        case 25: p->pen_attrs &= uint8_t(~Attr_Blink); break;
        case 27: p->pen_attrs &= uint8_t(~Attr_Inverse); break;
        case 28: p->pen_ext_attrs &= uint8_t(~Ext_Invisible); break;
        case 29: p->pen_attrs &= uint8_t(~Attr_Strikethrough); break;
        case 38:
        case 48:
        case 58: {
            // Stays 0 when no parameter follows, which makes 58 clear the underline colour.
            // Otherwise the pen keeps an index for that colour, not the colour itself.
            int used = 0;
            Packed_Color c = parser_parse_extended_color(p, i, &used);
            if (v == 38) p->pen_fg = c;
            else if (v == 48) p->pen_bg = c;
            else p->pen_underline = used > 0 ? screen_underline_color_index(p->screen, c) : 0;
            // In 38;5;1 the 5 and the 1 would otherwise be taken as blink and bold.
            i += used;
            break;
        }
        case 39: p->pen_fg = PACKED_DEFAULT_FG; break;
        case 49: p->pen_bg = PACKED_DEFAULT_BG; break;
        case 59: p->pen_underline = 0; break;
        default:
            // Bright colours continue the base numbering at 8, so 91 gives 91 - 82 = 9 and 104
            // gives 104 - 92 = 12.
            if (v >= 30 && v <= 37) p->pen_fg = packed_color_base(uint32_t(v - 30));
            else if (v >= 40 && v <= 47) p->pen_bg = packed_color_base(uint32_t(v - 40));
            else if (v >= 90 && v <= 97) p->pen_fg = packed_color_base(uint32_t(v - 82));
            else if (v >= 100 && v <= 107) p->pen_bg = packed_color_base(uint32_t(v - 92));
            break;
        }
    }
}
