// Locations of the values the Simple vertex and mesh stages hand Simple.frag.
#ifndef TESSARY_SIMPLE_LOCATIONS_H
#define TESSARY_SIMPLE_LOCATIONS_H

#define SIMPLE_LOCATION_WORLD_POSITION 0
#define SIMPLE_LOCATION_WORLD_NORMAL 1
#define SIMPLE_LOCATION_TEX_COORD 2
#define SIMPLE_LOCATION_WORLD_TANGENT 3

#endif
