; Says "vx-is-ready" after the first frames; once the button "second" has
; keyboard focus it waits 30 frames and takes the screenshot "session", so
; a recorded session and its replay are captured in the same final state.
(define (ready)
  (display "vx-is-ready\n")
  (flush-output-port (current-output-port)))
(define (shoot)
  (sys-screenshot "session"))
(define (watch)
  (if (sys-widget-focused? "second")
      (sys-schedule-callback 30 "(shoot)")
      (sys-schedule-callback 1 "(watch)")))
(sys-schedule-callback 2 "(ready)")
(watch)
