// The connection tests' tinyproxy helper, built into this program as well.
#include "comm/http/tinyproxy_support.cpp"
