; Prints the text field's rectangle once the first frames are drawn, then
; watches its text: every change is printed, and the text "Hello" is
; captured as "typed".
(define last-text "")
(define (watch)
  (let ((now (sys-widget-text "field")))
    (unless (string=? now last-text)
      (set! last-text now)
      (when (string=? now "Hello") (sys-screenshot "typed"))
      (display (string-append "text:" now "\n"))
      (flush-output-port (current-output-port))))
  (sys-schedule-callback 1 "(watch)"))
(define (ready)
  (display (string-append "field-at:" (sys-widget-bounds-str "field") "\n"))
  (display "vx-is-ready\n")
  (flush-output-port (current-output-port))
  (watch))
(sys-schedule-callback 2 "(ready)")
