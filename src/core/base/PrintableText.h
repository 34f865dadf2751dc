// Whether a received name is printable text of at least a minimum length (the server's login check).
#pragma once

// Walks at most capacity characters: any character outside the printable ASCII range gives false; a
// terminating zero at position i gives i >= minimumLength; no terminator within the capacity gives true.
bool IsPrintableText(const char* text, int capacity, int minimumLength);
