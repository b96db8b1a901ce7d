#pragma once

// Puts a function of the test in place of one that the test executable
// imports from a DLL, for as long as the seam exists: the real code under test
// calls it through its import table and reaches the stand-in. So a click on
// the link records the address instead of starting a browser.

class ImportSeam {
public:
    // Replaces `function` of `dll` (such as "SHELL32.dll", "ShellExecuteW");
    // throws when the executable does not import it.
    ImportSeam(const char* dll, const char* function, void* standIn);
    ~ImportSeam();
    ImportSeam(const ImportSeam&) = delete;
    ImportSeam& operator=(const ImportSeam&) = delete;

private:
    void** m_slot;
    void* m_original;
};
