// The virtual radio library; its protocol state machines live beside this file.
