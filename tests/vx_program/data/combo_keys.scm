; Prints the combo box's bounds once the first frames are drawn, then a line
; "list:open pick:TEXT" or "list:closed pick:TEXT" whenever its list opens
; or closes (the list has the focus while it is open) or its text changes.
; The first time the list is open it is captured as "open".
(define (list-state)
  (if (sys-widget-focused? "_combobox_dropdown") "open" "closed"))
(define last "")
(define captured #f)
(define (watch)
  (let ((now (string-append "list:" (list-state) " pick:" (sys-widget-text "pick"))))
    (unless (string=? now last)
      (set! last now)
      (display (string-append now "\n"))
      (flush-output-port (current-output-port))
      (when (and (not captured) (string=? (list-state) "open"))
        (set! captured #t)
        (sys-schedule-callback 20 "(sys-screenshot \"open\")"))))
  (sys-schedule-callback 1 "(watch)"))
(define (ready)
  (display (string-append "pick-at:" (sys-widget-bounds-str "pick") "\n"))
  (display "vx-is-ready\n")
  (flush-output-port (current-output-port))
  (watch))
(sys-schedule-callback 2 "(ready)")
