#include "kv8m_uart/serial_port.h"
