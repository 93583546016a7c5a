#pragma once
// Closing the window first lets the page finish its pending work (its before-close handlers),
// waiting a bounded time: a page that does not answer never keeps the window open.

#include "shell/gtk/main_window_internals.hpp"

namespace quorix_telu {

// Asks the page for its work and destroys the window once it answered or the wait is over.
void request_close(MainWindow::Internals* self);

// Destroys the window without waiting for the page.
void close_now(MainWindow::Internals* self);

// The window is going: no answer or timer of the wait may reach it any more.
void stop_waiting_for_page(MainWindow::Internals* self);

}  // namespace quorix_telu
