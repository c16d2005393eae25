(sys-scroll "list" 0.0 -2.0)
(sys-screenshot "list-scrolled")
