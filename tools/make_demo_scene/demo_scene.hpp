#pragma once

#include "gltf_document.hpp"

// The sample scene: a textured ground, a ring of crates (one mesh on six
// nodes) turning on a carousel, a bobbing orb with a spinning ring, and the
// camera nodes CameraA, CameraB and CameraC, animated over 100 seconds.
// Images are referenced as checker.png, crate.jpg and bumps.png.
GltfDocument build_demo_scene();
