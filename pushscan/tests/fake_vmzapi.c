/* A stand-in for the document product's interface library, for tests. */
#include <stdio.h>
#include <string.h>

static int g_saved;

int VMZ_GetInformation(int item, char* buffer, int size, void* extra) {
    (void)extra;
    char text[32];
    snprintf(text, sizeof text, "info-%d", item);
    int need = (int)strlen(text);
    if (buffer && size >= need) {
        memcpy(buffer, text, (size_t)need);
        buffer[need] = 0;
    }
    /* The length, without the terminator, is returned even when nothing was copied, so a null
       buffer asks for the size: item 7 makes "info-7" and returns 6. */
    return need;
}

int VMZ_CreateBinder(const char* output, void* option) {
    const int* words = (const int*)option;
    return output && words[0] == 12 && words[1] == 7 ? 0 : 1;
}

/* The handle is the caller's own file pointer, set even on failure. It is valid only as long as
   that string, and closing has nothing to free. */
int VMZ_OpenDocumentHandle(const char* file, void** handle, void* mode) {
    const int* words = (const int*)mode;
    *handle = (void*)file;
    return words[0] == 8 && words[1] == 1 ? 0 : 1;
}

int VMZ_GetDocumentInformation(void* handle, void* info) {
    (void)handle;
    int* words = (int*)info;
    /* Both fields are written before words[0] is checked, so they change even when 1 is returned;
       `info` must hold at least eight ints. */
    words[4] = 1;
    words[7] = 4;
    return words[0] == 40 ? 0 : 1;
}

int VMZ_InsertDocumentToBinder(void* handle, int position, const char* doc, void* extra) {
    (void)handle, (void)doc, (void)extra;
    return position == 5 ? 0 : 1;
}

int VMZ_SaveDocument(void* handle, void* extra) {
    (void)handle, (void)extra;
    ++g_saved;
    return 0;
}

int VMZ_CloseDocumentHandle(void* handle, void* extra) {
    (void)handle, (void)extra;
    return 0;
}
