// The content tests' loopback server, compiled into this program as well.
#include "../content/HttpServer.cpp"
