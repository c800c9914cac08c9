// Bounded text copies into buffers a host hands over.
#include "plugin/text.h"

#include <cstring>

// text must hold limit + 1 bytes; the last store terminates a source of limit or more characters,
// which strncpy leaves unterminated.
void copyText(char* text, const char* source, VstInt32 limit) {
    if (limit < 0) return;
    std::strncpy(text, source, static_cast<std::size_t>(limit));
    text[limit] = '\0';
}

void appendText(char* text, const char* source, VstInt32 limit) {
    if (limit < 0) return;
    std::size_t length = std::strlen(text);
    const std::size_t room = static_cast<std::size_t>(limit);
    // Stops at limit characters in all; text already that long gets nothing added.
    while (length < room && *source != '\0')
        text[length++] = *source++;
    text[length] = '\0';
}
