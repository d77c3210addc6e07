// Prompt service: every message box, question, text input and file dialog.
