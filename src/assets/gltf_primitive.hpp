#pragma once

#include "assets/gltf_document.hpp"
#include "assets/gltf_model.hpp"
#include "common/result.hpp"

// Reads POSITION, NORMAL, TANGENT (w as its sign), TEXCOORD_0 and the indices of
// one primitive as a triangle list: strips and fans are turned into lists,
// and points and lines keep no index. A primitive without position data reads
// as an empty one, so it keeps its place in its mesh. The lists are not checked against each
// other here; check_mesh_primitive does that.
Result<MeshPrimitive> read_mesh_primitive(const tinygltf::Model& document, const tinygltf::Primitive& primitive);
