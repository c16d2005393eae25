; Says "vx-is-ready" once the program has drawn its first frames, so a test sends
; input only to a window whose widgets are laid out.
(define (ready)
  (display "vx-is-ready\n")
  (flush-output-port (current-output-port)))
(sys-schedule-callback 2 "(ready)")
