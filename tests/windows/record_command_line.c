/* A stand-in for a Windows program (Shutdown.exe, a document viewer): appends
   its whole command line, exactly as it was given, as one UTF-8 line to the
   file DORVELLA_STUB_RECORD names. With DORVELLA_STUB_FAIL set it then writes
   that text to its error output and ends with exit code 1, as a refusal does.
   Only kernel32, linked statically: it runs from any folder, also the
   system folder, without the compiler's libraries beside it. */
#include <windows.h>

static void append(HANDLE file, const wchar_t* text) {
    char buffer[8192];
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    DWORD written = 0;
    if (size > 1) WriteFile(file, buffer, (DWORD)(size - 1), &written, NULL);
    WriteFile(file, "\n", 1, &written, NULL);
}

int main(void) {
    wchar_t path[MAX_PATH];
    if (GetEnvironmentVariableW(L"DORVELLA_STUB_RECORD", path, MAX_PATH) - 1 < MAX_PATH - 1) {
        HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            append(file, GetCommandLineW());
            CloseHandle(file);
        }
    }
    wchar_t failure[512];
    const DWORD length = GetEnvironmentVariableW(L"DORVELLA_STUB_FAIL", failure, 512);
    if (length > 0 && length < 512) {
        append(GetStdHandle(STD_ERROR_HANDLE), failure);
        return 1;
    }
    return 0;
}
