#pragma once

#include "main/overlay_menu.hpp"

struct Renderer;

// What the overlay chose, carried out after the frame is presented: a chosen
// model replaces the current one once the device is idle (a failure stops the
// program), then a chosen track replaces the current track (swap_track).
void carry_out_overlay_choices(Renderer& renderer, const OverlayChoices& choices);
