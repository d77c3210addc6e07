#pragma once

namespace kv8m {

// The rate the other side set on a pseudo-terminal, read through either end
// (the master reports the slave's settings); 0 when it cannot be read.
int pty_line_baud(int fd);

}  // namespace kv8m
