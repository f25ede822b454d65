// Text presets: a named list of plain parameter values, and the plain-text
// file format of the user-preset file and of preset import/export files.
//
//   ; a comment (first column only)
//   preset name = "Big Hall", plug = Brelmar 6, version = 611, numparam = 3
//   0.5 1 2.25
//
// Blocks follow one another; the values of a block may spread over any number
// of lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "fxlib/Fx.h"

// The largest value count the reader accepts in a header; larger counts are a
// syntax error rather than an allocation of their size.
enum { TextPresetMaxParams = 65536 };

struct TextPreset
{
    TextPreset* next;
    char* name;   // owned
    char* plug;   // owned: the plug-in the preset belongs to
    int version;
    int numparam;
    float* values; // numparam plain values, owned (null when numparam is 0)
};

struct TextPresetList
{
    TextPreset* head;
    TextPreset* tail;
};

// A copy of s in memory from FxAlloc (null for a null s or when out of memory).
char* FxStrDup(const char* s);

// A zero-filled record with copies of both texts (null texts give empty ones)
// and numparam zero values. Null when numparam is negative or above
// TextPresetMaxParams, or when memory runs out.
TextPreset* TextPresetNew(const char* name, const char* plug, int version, int numparam);

inline void TextPresetFree(TextPreset* p)
{
    if (p == nullptr)
        return;
    FxFree(p->name);
    FxFree(p->plug);
    FxFree(p->values);
    FxFree(p);
}

// Releases every record of a list and empties it.
void TextPresetListFree(TextPresetList* list);

// A deep copy of src (next null) replaces the record the slot held. Returns
// false, leaving the slot as it was, when src is null or memory runs out.
bool TextPresetCopyInto(const TextPreset* src, TextPreset** slot);

// Copies numparam floats from src into p's values.
void TextPresetSetValues(const float* src, TextPreset* p);

// Writes one block. The header is kept readable: double quotes and line
// breaks in the name become single quotes and blanks, commas and line breaks
// in the plug-in name blanks, and the name is cut (on a character boundary)
// so that the header line stays within 127 characters. A NaN or infinite value
// is written as 0. Returns false on a write error.
bool TextPresetWrite(FILE* f, const TextPreset* p);

// The block TextPresetWrite writes, appended to out.
bool TextPresetAppendText(const TextPreset* p, std::string& out);

// Reads every block of an open file and appends the records to the list.
// Returns 1 at the end of the file, or 0 with an error text (with its line
// number) in error; the records read before the error stay in the list. A
// line holding a control character other than tab, carriage return and line
// feed (a zero byte, say) is an error: no writer puts one there, and read as
// a blank it would split a number and shift the values after it.
int TextPresetReadFile(FILE* f, TextPresetList* list, char error[256]);

// The same reader on size bytes of text in memory (a file read beforehand).
int TextPresetReadText(const char* text, size_t size, TextPresetList* list, char error[256]);

// Copies src into out (room bytes with the terminator) as valid UTF-8: what is
// not (a cut multi-byte character, an overlong form, a surrogate, a byte of
// another encoding) becomes U+FFFD, one for each maximal broken piece. Cut between characters
// when out is too small. Returns the length written. The reader passes every
// name and plug-in name through it.
size_t FxMakeValidUtf8(const char* src, char* out, size_t room);
