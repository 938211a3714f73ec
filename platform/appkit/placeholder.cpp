namespace appkit {}
