; Never returns: only a stop from outside ends it.
(display "spinning\n")
(flush-output-port (current-output-port))
(let loop () (loop))
