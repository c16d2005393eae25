;; The guard every script runs under: evaluation and loading with one
;; exception handler that reports and recovers, and the stops a script cannot
;; lift. Compiled when the program is built; the bridge calls the procedure
;; this file evaluates to with the collector's trip for scripts, and keeps
;; the four procedures of the vector it answers.
(lambda (trip-bytes)
  (define failed (list 'failed))
  (define log-error (foreign-procedure "quorin_script_error" (string) void))
  (define (report name line col c)
    (log-error
      (call-with-string-output-port
        (lambda (p)
          (if (> line 0)
              (fprintf p "Scheme error at ~a:~a:~a: " name line col)
              (fprintf p "Scheme error in ~a: " name))
          (if (condition? c)
              (display-condition c p)
              (begin (display "non-condition object raised: " p) (write c p)))))))
  ;; A script runs on the frame thread. While one runs, the timer looks at
  ;; the window system and the heap every slice of ticks, the collector
  ;; checks the heap after each collection, and the sized constructors
  ;; before they allocate; a close request or a heap past its limit ends the
  ;; outermost script at once, through its own continuation, so no handler
  ;; of the script's can keep it going. Each script starts with these
  ;; handlers and interrupts on, whatever an earlier one changed; one that
  ;; switches them off meets the program's watchdog and memory ceiling.
  (define poll-stop (foreign-procedure "quorin_script_poll_stop" () int))
  (define heap-limit (foreign-procedure "quorin_script_heap_limit" () unsigned-64))
  (define script-exit (foreign-procedure "quorin_script_exit" (string int) void))
  (define tick-slice 20000)
  (define outer #f)
  (define outer-name #f)
  (define (leave)
    (let ([k outer])
      (set! outer #f)
      (set-timer 0)
      (k failed)))
  (define (stop why)
    (log-error (format "Scheme script ~a stopped: ~a" outer-name why))
    (leave))
  (define heap-stopped #f)
  (define (heap-message)
    (set! heap-stopped #t)
    (format "the Scheme heap passed its limit of ~a MiB" (quotient (heap-limit) 1048576)))
  (define (over-heap-limit? more)
    (let ([limit (heap-limit)])
      (and (> limit 0) (> (+ (bytes-allocated) more) limit)
           (begin (collect (collect-maximum-generation)) (> (+ (bytes-allocated) more) limit)))))
  (define (on-timer)
    (when outer
      (cond
        [(= (poll-stop) 1) (stop "the window was asked to close")]
        [(over-heap-limit? 0) (stop (heap-message))]
        [else (set-timer tick-slice)])))
  (define (on-collect-request)
    (collect)
    (when (and outer (over-heap-limit? 0)) (stop (heap-message))))
  ;; (exit) ends the program after this frame with the status it names;
  ;; (abort), which the run time would end the program with at once, is
  ;; an exit with a failure status.
  (define (on-exit . args)
    (let ([status (cond
                    [(or (null? args) (eq? (car args) #t)) 0]
                    [(and (fixnum? (car args)) (fx<= 0 (car args) 255)) (car args)]
                    [else 1])])
      (script-exit (or outer-name "<eval>") status)
      (when outer (leave))))
  (define (arm)
    (let on () (unless (= (enable-interrupts) 0) (on)))
    (timer-interrupt-handler on-timer)
    (collect-request-handler on-collect-request)
    (exit-handler on-exit)
    (abort-handler (lambda args (on-exit -1)))
    (collect-trip-bytes trip-bytes))
  ;; One request for more than the limit holds would pass it before any
  ;; collection looks.
  (define (sized make unit)
    (lambda (n . rest)
      (when (and outer (integer? n) (exact? n) (> n 0) (over-heap-limit? (* n unit)))
        (stop (heap-message)))
      (apply make n rest)))
  (define sized-installed
    (for-each
      (lambda (name unit)
        (define-top-level-value name (sized (top-level-value name (scheme-environment)) unit)
          (interaction-environment)))
      '(make-string make-bytevector make-vector make-fxvector make-list)
      '(4 1 8 8 16)))
  (define (watched name thunk)
    (if outer
        (thunk)
        (let ([result
               (call/cc
                 (lambda (k)
                   (dynamic-wind
                     (lambda () (set! outer k) (set! outer-name name) (arm) (set-timer tick-slice))
                     thunk
                     (lambda () (set-timer 0) (set! outer #f)))))])
          ;; What a stopped script held is garbage now; it goes back at once.
          (when heap-stopped
            (set! heap-stopped #f)
            (collect (collect-maximum-generation)))
          result)))
  (define (guarded name line col thunk)
    (watched name
      (lambda ()
        (call/cc
          (lambda (k)
            (with-exception-handler
              (lambda (c) (report name line col c) (k failed))
              thunk))))))
  (define (skip-blank ip line col)
    (let ([c (peek-char ip)])
      (cond
        [(eof-object? c) (values line col)]
        [(char=? c #\newline) (read-char ip) (skip-blank ip (+ line 1) 1)]
        [(char-whitespace? c) (read-char ip) (skip-blank ip line (+ col 1))]
        [(char=? c #\;)
         (let lp ()
           (let ([d (read-char ip)])
             (cond
               [(eof-object? d) (values line col)]
               [(char=? d #\newline) (skip-blank ip (+ line 1) 1)]
               [else (lp)])))]
        [else (values line col)])))
  (define (advance text from to line col)
    (let lp ([i from] [line line] [col col])
      (cond
        [(>= i to) (values line col)]
        [(char=? (string-ref text i) #\newline) (lp (+ i 1) (+ line 1) 1)]
        [else (lp (+ i 1) line (+ col 1))])))
  (define (one-value thunk)
    (call-with-values thunk (case-lambda [(v) v] [vs (void)])))
  ;; Top-level forms go through the interpreter: compiling each form of a
  ;; start-up script costs several times more than running it once, and
  ;; scripts spend their time in the foreign procedures, not in their own code.
  (define (run text name all?)
    (let ([ip (open-input-string text)])
      (let loop ([line 1] [col 1] [result (void)])
        (let-values ([(line col) (skip-blank ip line col)])
          (let* ([start (port-position ip)]
                 [value (guarded name line col
                          (lambda ()
                            (let ([x (read ip)])
                              (if (eof-object? x) x (one-value (lambda () (interpret x)))))))])
            (cond
              [(eq? value failed) (cons (void) #f)]
              [(eof-object? value) (cons result #t)]
              [(not all?) (cons value #t)]
              [else
               (let-values ([(line col) (advance text start (port-position ip) line col)])
                 (loop line col value))]))))))
  (define (load-file path)
    (let ([text (guarded path 0 0 (lambda () (call-with-input-file path get-string-all)))])
      (cond
        [(eq? text failed) (cons (void) #f)]
        [(eof-object? text) (cons (void) #t)]
        [else (run text path #t)])))
  (define (call name f a b)
    (guarded name 0 0 (lambda () (one-value (lambda () (f a b))))))
  ;; A wait cut short by a close request stops its script on return, as
  ;; the timer would, even with interrupts off.
  (define (watch-waits)
    (when (top-level-bound? 'sys-wait-frames (interaction-environment))
      (let ([wait (top-level-value 'sys-wait-frames (interaction-environment))])
        (define-top-level-value 'sys-wait-frames
          (lambda (n)
            (let ([r (wait n)])
              (when (and outer (= (poll-stop) 1)) (stop "the window was asked to close"))
              r))
          (interaction-environment)))))
  (arm)
  (vector run load-file call watch-waits))
