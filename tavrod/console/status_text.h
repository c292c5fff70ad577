// The remembered positions of the running-text areas of screen_printf.
#pragma once

/// Back to "never written" (the top-left of each area), for a fresh screen.
void reset_text_areas();
