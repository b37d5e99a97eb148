#pragma once

// TextEncoding: how text the user reads and types maps to the bytes on the line. Latin-1 (one
// byte per character) is the default; UTF-8 is chosen in Options > Text Encoding.
enum class TextEncoding { Latin1, Utf8 };
