#version 460

// The pipeline exists with or without ray tracing but is never dispatched, so
// the program declares no ray-query capability and does nothing.
layout(local_size_x = 8, local_size_y = 8) in;

void main() {}
