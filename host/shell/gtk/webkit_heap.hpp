#pragma once
// WebKit's own buffers in the window's process, the body of each request the page sends among
// them, come from WebKit's allocator, which gives freed memory back to the system within a second.
// So the body of every save after a pause (each autosave) was copied into fresh pages, faulting in
// one by one on the window's main thread: 3-8 ms per MiB. On the system heap they stay in memory
// the heap keeps (see heap_release.hpp). WebKit reads its switch to the system heap, "Malloc",
// once, in its libraries' start-up code, which runs before main() and resets the environment.

namespace quorix_telu {

// Before the libraries' start-up code (the program's pre-initialiser): starts the program again
// with the switch set, unless it is set already. If that cannot be done, goes on as it is.
void restart_with_system_heap_for_webkit(char** argv, char** envp);

// At the start of main(), before WebKit starts its web and network processes: takes back the
// switch this program set, so they keep WebKit's own allocator (their script heap is its to run).
void keep_webkit_heap_switch_to_this_process();

}  // namespace quorix_telu
