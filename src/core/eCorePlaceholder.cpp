namespace Core { int Placeholder() { return 1; } }
