(sys-click "file_button")
(sys-screenshot "menu")
