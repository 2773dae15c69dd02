<?php
$a = "${a